// gzip file streams: a stream buffer over gzopen/gzread/gzwrite/gzclose.
#include "core/GzipStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// gzread and gzwrite count in unsigned int and report in int.
constexpr std::streamsize LARGEST_PIECE = INT_MAX / 2;
}

// Close comes first because it flushes pending output from the buffer that releaseBuffer then
// frees.
gzfilebuf::~gzfilebuf()
{
    close();
    releaseBuffer();
}

gzfilebuf* gzfilebuf::open(const char* path, std::ios_base::openmode requested)
{
    // A second open on an open buffer is refused, and so is a null path.
    if (file || !path)
        return nullptr;
    // Any mode that holds out opens for writing only, so in|out gives a write-only stream.
    bool writing = (requested & std::ios_base::out) != 0;
    file = gzopen(path, writing ? "wb" : "rb");
    if (!file)
        return nullptr;
    // Only one of in and out is kept, and underflow, overflow and sync check this bit before any
    // I/O.
    mode = (writing ? std::ios_base::out : std::ios_base::in) | std::ios_base::binary;
    ownsFile = true;
    // Both areas are emptied so that the first read or write goes through underflow or overflow,
    // which set up the buffer.
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return this;
}

gzfilebuf* gzfilebuf::close()
{
    if (!file)
        return nullptr;
    // Pending output is flushed before the file is closed. The file is still closed and the state
    // reset when the flush fails, and either failure makes the result null.
    bool flushed = sync() == 0;
    bool closed = true;
    if (ownsFile)
        closed = gzclose(file) == Z_OK;
    file = nullptr;
    ownsFile = false;
    mode = std::ios_base::openmode();
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return flushed && closed ? this : nullptr;
}

void gzfilebuf::releaseBuffer()
{
    // Only the default buffer is owned; a caller's buffer from setbuf is just forgotten.
    if (ownsBuffer)
        delete[] buffer;
    buffer = nullptr;
}

gzfilebuf::char_type* gzfilebuf::activeBuffer()
{
    if (!buffer && ownsBuffer && bufferSize > 0)
        buffer = new char_type[static_cast<size_t>(bufferSize)];
    return buffer ? buffer : &single;
}

std::streamsize gzfilebuf::activeSize() const
{
    // With the default buffer this is 512 even before allocation, a caller's 64-byte buffer gives
    // 64, and setbuf(nullptr, 0) gives 1 for the single character.
    return buffer || ownsBuffer ? bufferSize : 1;
}

std::streamsize gzfilebuf::readFile(char_type* destination, std::streamsize count)
{
    std::streamsize total = 0;
    while (total < count) {
        // For a count of 3,000,000,000 with LARGEST_PIECE at 1,073,741,823, the pieces are
        // 1,073,741,823 twice and then 852,516,354.
        std::streamsize piece = std::min(count - total, LARGEST_PIECE);
        int got = gzread(file, destination + total, static_cast<unsigned>(piece));
        if (got <= 0)
            break;
        total += got;
        // A short read means end of file or an error, so the loop stops and the total can be less
        // than count.
        if (got < piece)
            break;
    }
    return total;
}

bool gzfilebuf::writeFile(const char_type* source, std::streamsize count)
{
    while (count > 0) {
        std::streamsize piece = std::min(count, LARGEST_PIECE);
        int written = gzwrite(file, source, static_cast<unsigned>(piece));
        // A partial write advances and loops again; zero or less is failure, and bytes already
        // written stay written.
        if (written <= 0)
            return false;
        source += written;
        count -= written;
    }
    return true;
}

gzfilebuf::int_type gzfilebuf::underflow()
{
    if (gptr() && gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!file || !(mode & std::ios_base::in))
        return traits_type::eof();
    char_type* area = activeBuffer();
    int got = gzread(file, area, static_cast<unsigned>(activeSize()));
    // The get area is left empty but not null, so a later call tries gzread again.
    if (got <= 0) {
        setg(area, area, area);
        return traits_type::eof();
    }
    setg(area, area, area + got);
    return traits_type::to_int_type(*area);
}

std::streamsize gzfilebuf::xsgetn(char_type* destination, std::streamsize count)
{
    std::streamsize total = 0;
    while (total < count) {
        // Buffered bytes are copied out first; with null pointers the difference is 0.
        std::streamsize buffered = egptr() - gptr();
        if (buffered > 0) {
            std::streamsize take = std::min(buffered, count - total);
            std::memcpy(destination + total, gptr(), static_cast<size_t>(take));
            gbump(static_cast<int>(take));
            total += take;
            continue;
        }
        if (!file || !(mode & std::ios_base::in))
            break;
        // Large requests skip the buffer: one copy less for mesh blocks.
        if (count - total >= activeSize()) {
            // With the 512-byte buffer holding 10 unread bytes, a request for 1000 copies those 10
            // and then reads 990 straight into the destination; a request for 100 refills the
            // buffer instead.
            std::streamsize got = readFile(destination + total, count - total);
            total += got;
            break;
        }
        if (traits_type::eq_int_type(underflow(), traits_type::eof()))
            break;
    }
    return total;
}

bool gzfilebuf::flushOutput()
{
    if (!pbase() || pptr() == pbase())
        return true;
    std::streamsize pending = pptr() - pbase();
    bool written = writeFile(pbase(), pending);
    // The put pointer is reset even on failure, so bytes that failed to write are dropped, not
    // retried.
    setp(pbase(), epptr());
    return written;
}

gzfilebuf::int_type gzfilebuf::overflow(int_type c)
{
    if (!file || !(mode & std::ios_base::out))
        return traits_type::eof();
    if (!flushOutput())
        return traits_type::eof();
    if (!pbase()) {
        // First write: start the put area, or stay unbuffered.
        if (buffer || ownsBuffer) {
            char_type* area = activeBuffer();
            setp(area, area + activeSize());
        }
    }
    // An eof argument only asks for a flush and is reported as success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    if (pbase()) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    // Unbuffered: the character goes straight to the file.
    char_type one = traits_type::to_char_type(c);
    return writeFile(&one, 1) ? c : traits_type::eof();
}

std::streamsize gzfilebuf::xsputn(const char_type* source, std::streamsize count)
{
    if (!file || !(mode & std::ios_base::out))
        return 0;
    // Pending output is flushed before a large direct write so the bytes keep their order; smaller
    // writes are copied into the put area by the base class, which calls overflow when it fills.
    if (count >= activeSize()) {
        if (!flushOutput())
            return 0;
        return writeFile(source, count) ? count : 0;
    }
    return std::streambuf::xsputn(source, count);
}

int gzfilebuf::sync()
{
    if (file && (mode & std::ios_base::out))
        return flushOutput() ? 0 : -1;
    return 0;
}

std::streambuf* gzfilebuf::setbuf(char_type* replacement, std::streamsize size)
{
    // Unread input would be lost with the old buffer: refuse then.
    if (gptr() && gptr() < egptr())
        return nullptr;
    // Pending output still in the old buffer is written before that buffer is released.
    if (!flushOutput())
        return nullptr;
    releaseBuffer();
    if (replacement && size > 0) {
        buffer = replacement;
        bufferSize = size;
    } else {
        buffer = nullptr;
        bufferSize = 0;
    }
    // The unbuffered case also clears ownsBuffer, so the default buffer is not allocated again.
    ownsBuffer = false;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return this;
}

gzfilebuf::pos_type gzfilebuf::seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode)
{
    // A position of -1 is the standard failure value, so tellg, seekg and their kin fail on these
    // streams.
    return pos_type(off_type(-1));
}

gzfilebuf::pos_type gzfilebuf::seekpos(pos_type, std::ios_base::openmode)
{
    return pos_type(off_type(-1));
}

gzifstream::gzifstream()
    : std::istream(nullptr)
{
    // The base is built with no buffer because the member does not exist yet; init attaches it
    // once it does.
    init(&fileBuffer);
}

gzifstream::gzifstream(const char* path)
    : gzifstream()
{
    open(path);
}

void gzifstream::open(const char* path)
{
    // A successful open clears any earlier fail or eof state, so a stream can be reopened after a
    // failure.
    if (!fileBuffer.open(path, std::ios_base::in | std::ios_base::binary))
        setstate(std::ios_base::failbit);
    else
        clear();
}

void gzifstream::close()
{
    // Closing when nothing is open also sets the fail state, since close then returns null.
    if (!fileBuffer.close())
        setstate(std::ios_base::failbit);
}

gzofstream::gzofstream()
    : std::ostream(nullptr)
{
    init(&fileBuffer);
}

gzofstream::gzofstream(const char* path)
    : gzofstream()
{
    open(path);
}

void gzofstream::open(const char* path)
{
    if (!fileBuffer.open(path, std::ios_base::out | std::ios_base::binary))
        setstate(std::ios_base::failbit);
    else
        clear();
}

void gzofstream::close()
{
    if (!fileBuffer.close())
        setstate(std::ios_base::failbit);
}
