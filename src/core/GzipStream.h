// Standard streams over zlib's gz file functions, for compressed meshes, scenes and settings.
#pragma once

#include <zlib.h>

#include <istream>
#include <ostream>
#include <streambuf>

// A stream buffer reading (or writing) a gzip file through gzread/gzwrite.
// gzopen also reads files that are not compressed, byte for byte.
// Positioning is not supported: a position query yields -1.
class gzfilebuf : public std::streambuf {
public:
    static constexpr std::streamsize DEFAULT_BUFFER_SIZE = 512;

    gzfilebuf() = default;
    ~gzfilebuf() override;
    gzfilebuf(const gzfilebuf&) = delete;
    gzfilebuf& operator=(const gzfilebuf&) = delete;

    // Opens for reading ("rb") by default, or for writing ("wb") when the
    // mode holds out. Fails when a file is already open.
    gzfilebuf* open(const char* path, std::ios_base::openmode mode = std::ios_base::in | std::ios_base::binary);
    // Flushes what is pending, closes the file and returns null when nothing was open.
    gzfilebuf* close();
    bool is_open() const { return file != nullptr; }
    std::ios_base::openmode openMode() const { return mode; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;
    // Replaces the buffer by the caller's (or by none: unbuffered).
    std::streambuf* setbuf(char_type* buffer, std::streamsize size) override;
    std::streamsize xsgetn(char_type* destination, std::streamsize count) override;
    std::streamsize xsputn(const char_type* source, std::streamsize count) override;
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override;
    pos_type seekpos(pos_type, std::ios_base::openmode) override;

private:
    // The buffer in use: the caller's, the owned default one (allocated on
    // first use) or, unbuffered, a single character.
    char_type* activeBuffer();
    std::streamsize activeSize() const;
    bool flushOutput();
    void releaseBuffer();
    // gzread/gzwrite take an unsigned count: large requests go in pieces.
    std::streamsize readFile(char_type* destination, std::streamsize count);
    bool writeFile(const char_type* source, std::streamsize count);

    gzFile file = nullptr;
    std::ios_base::openmode mode = std::ios_base::openmode();
    bool ownsFile = false;
    char_type* buffer = nullptr;
    std::streamsize bufferSize = DEFAULT_BUFFER_SIZE;
    bool ownsBuffer = true;
    char_type single = 0;
};

// An input stream over a gzfilebuf; a failed open sets the fail state.
class gzifstream : public std::istream {
public:
    gzifstream();
    explicit gzifstream(const char* path);
    void open(const char* path);
    void close();
    bool is_open() const { return fileBuffer.is_open(); }
    gzfilebuf* rdbuf() { return &fileBuffer; }

private:
    gzfilebuf fileBuffer;
};

// An output stream writing a gzip file; the tools and writers use it.
class gzofstream : public std::ostream {
public:
    gzofstream();
    explicit gzofstream(const char* path);
    void open(const char* path);
    // Flushes and closes; sets the fail state when that fails.
    void close();
    bool is_open() const { return fileBuffer.is_open(); }
    gzfilebuf* rdbuf() { return &fileBuffer; }

private:
    gzfilebuf fileBuffer;
};
