// gzip streams: round trips through every buffer mode, plain files, failures.
#include "core/GzipStream.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <zlib.h>

namespace {
// A fixed linear congruential sequence, taking the top byte of each state, gives the same bytes
// for the same size on every run, and those bytes compress poorly.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string readAll(std::istream& stream)
{
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return readAll(stream);
}

// Default keeps the stream's own buffer, Callers hands it a test array through pubsetbuf, and None
// passes a null zero-length buffer for unbuffered transfer.
enum class Buffering { Default, Callers, None };
}

TEST(GzipStream, WrittenBytesReadBackInEveryBufferMode)
{
    TempDir folder;
    struct Case {
        size_t size;
        Buffering writing;
        Buffering reading;
    };
    // Both 70000-byte cases are larger than 65536, and the 100- and 37-byte caller arrays are much
    // smaller than most payloads, so those buffers are filled and drained many times.
    const Case cases[] = {
        {0, Buffering::Default, Buffering::Default},   {1, Buffering::Default, Buffering::Default},
        {511, Buffering::Default, Buffering::Default}, {512, Buffering::Default, Buffering::Default},
        {513, Buffering::Callers, Buffering::Default}, {70000, Buffering::Default, Buffering::Callers},
        {70000, Buffering::None, Buffering::None},     {3000, Buffering::Callers, Buffering::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        std::string expected = pattern(c.size);
        auto path = folder / ("data" + std::to_string(c.size) + ".gz");
        // These are declared before the streams so they are destroyed after them; a stream must
        // not outlive a buffer it was given.
        char writeBuffer[100];
        char readBuffer[37];
        {
            gzofstream out(path.c_str());
            ASSERT_TRUE(out.is_open());
            if (c.writing == Buffering::Callers)
                out.rdbuf()->pubsetbuf(writeBuffer, sizeof writeBuffer);
            if (c.writing == Buffering::None)
                out.rdbuf()->pubsetbuf(nullptr, 0);
            // Single characters and blocks, so both write paths are used.
            size_t half = c.size / 2;
            // At most 600 bytes go through put and the rest through write. For size 3000 that is
            // 600 single characters and then a block of 2400; for sizes 0 and 1, half is 0, so
            // only write runs.
            for (size_t i = 0; i < std::min<size_t>(half, 600); ++i)
                out.put(expected[i]);
            size_t done = std::min<size_t>(half, 600);
            out.write(expected.data() + done, static_cast<std::streamsize>(c.size - done));
            // good() is checked after close, so a failure while finishing the compressed file
            // shows up here.
            out.close();
            EXPECT_TRUE(out.good());
        }
        std::string stored = fileBytes(path);
        ASSERT_GE(stored.size(), 2u);
        // 0x1f 0x8b is the gzip signature, which shows the output really is compressed and not
        // written as plain bytes.
        EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0x1f);
        EXPECT_EQ(static_cast<unsigned char>(stored[1]), 0x8b);

        gzifstream in(path.c_str());
        ASSERT_TRUE(in.is_open());
        if (c.reading == Buffering::Callers)
            in.rdbuf()->pubsetbuf(readBuffer, sizeof readBuffer);
        if (c.reading == Buffering::None)
            in.rdbuf()->pubsetbuf(nullptr, 0);
        // A few characters one by one, then a large block, then the rest.
        std::string got;
        // The peek guard stops the single reads early on empty or very short data.
        for (int i = 0; i < 5 && in.peek() != EOF; ++i)
            got.push_back(static_cast<char>(in.get()));
        // got never holds more than size bytes, so the subtraction cannot wrap. For 70000 bytes: 5
        // single reads, a 2000-byte block, then 67995 bytes from readAll.
        std::string block(std::min<size_t>(c.size - got.size(), 2000), '\0');
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        got += block.substr(0, static_cast<size_t>(in.gcount()));
        got += readAll(in);
        EXPECT_EQ(got, expected);
    }
}

TEST(GzipStream, CompressedBytesMatchZlibsOwnReading)
{
    TempDir folder;
    auto path = folder / "z.gz";
    std::string expected = pattern(10000);
    {
        gzofstream out(path.c_str());
        out << expected;
    }
    // Decoding with zlib's own gzopen and gzread checks that the file is standard gzip; the buffer
    // holds twice the data, so any extra bytes would make the count differ from 10000.
    gzFile file = gzopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string got(20000, '\0');
    int read = gzread(file, got.data(), static_cast<unsigned>(got.size()));
    gzclose(file);
    ASSERT_EQ(read, 10000);
    got.resize(10000);
    EXPECT_EQ(got, expected);
}

TEST(GzipStream, PlainFileReadsUnchanged)
{
    TempDir folder;
    auto path = folder / "plain.bin";
    std::string expected = pattern(4096);
    writeFile(path, expected);
    gzifstream in(path.c_str());
    EXPECT_EQ(readAll(in), expected);
}

TEST(GzipStream, PositionQueriesYieldMinusOne)
{
    TempDir folder;
    auto path = folder / "p.gz";
    {
        gzofstream out(path.c_str());
        out << "abcdef";
    }
    gzifstream in(path.c_str());
    // Position is reported as -1 both before and after reading, and a seek sets the fail state.
    EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), -1);
    in.get();
    EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), -1);
    in.seekg(0);
    EXPECT_TRUE(in.fail());
}

TEST(GzipStream, OpenFailuresSetTheFailState)
{
    TempDir folder;
    gzifstream missing((folder / "missing.gz").c_str());
    EXPECT_FALSE(missing.is_open());
    EXPECT_TRUE(missing.fail());
    EXPECT_EQ(missing.get(), EOF);

    auto path = folder / "twice.gz";
    writeFile(path, "x");
    gzfilebuf buffer;
    // A buffer opened without a mode opens for binary input; opening it again while it is open
    // returns null, and so does a second close.
    ASSERT_NE(buffer.open(path.c_str()), nullptr);
    EXPECT_EQ(buffer.openMode(), std::ios_base::in | std::ios_base::binary);
    EXPECT_EQ(buffer.open(path.c_str()), nullptr);
    EXPECT_NE(buffer.close(), nullptr);
    EXPECT_EQ(buffer.close(), nullptr);
    EXPECT_FALSE(buffer.is_open());

    gzofstream unwritable((folder / "no-such-folder" / "out.gz").c_str());
    EXPECT_TRUE(unwritable.fail());
}

TEST(GzipStream, TruncatedStreamEndsEarlyWithoutCrashing)
{
    TempDir folder;
    auto path = folder / "t.gz";
    std::string expected = pattern(50000);
    {
        gzofstream out(path.c_str());
        out << expected;
    }
    std::string stored = fileBytes(path);
    // The kept lengths are an empty file, 5 bytes inside the 10-byte gzip header, half the stream,
    // and a cut that drops the 8-byte trailer plus the last 4 bytes of compressed data.
    for (size_t keep : {size_t(0), size_t(5), stored.size() / 2, stored.size() - 12}) {
        SCOPED_TRACE(keep);
        writeFile(path, stored.substr(0, keep));
        gzifstream in(path.c_str());
        std::string got(expected.size(), '\0');
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        // Asking for more bytes than arrive sets fail; whatever was delivered must be an exact
        // prefix of the original.
        EXPECT_TRUE(in.fail());
        ASSERT_LT(static_cast<size_t>(in.gcount()), expected.size());
        EXPECT_EQ(got.substr(0, static_cast<size_t>(in.gcount())),
                  expected.substr(0, static_cast<size_t>(in.gcount())));
    }
}
