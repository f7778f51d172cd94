// Chooses a decoder by the file's first bytes.
#include "audio/AudioDecoder.h"

#include "audio/VorbisDecoder.h"
#include "audio/WavDecoder.h"

#include <cstring>
#include <filesystem>
#include <fstream>

std::unique_ptr<AudioDecoder> AudioDecoder::openMemory(std::vector<uint8_t> bytes, std::string& error)
{
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        return VorbisDecoder::open(std::move(bytes), error);
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        return WavDecoder::open(std::move(bytes), error);
    error = bytes.empty() ? "empty file" : "not an Ogg Vorbis or WAVE file";
    return nullptr;
}

std::unique_ptr<AudioDecoder> AudioDecoder::openFile(const std::string& path, std::string& error)
{
    // A folder opens as a stream whose size reads as the largest offset; the
    // whole file is read into memory, so only regular files of a sane size
    // are taken.
    std::error_code status;
    if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status)) {
        error = "not a regular file";
        return nullptr;
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        error = "cannot open file";
        return nullptr;
    }
    stream.seekg(0, std::ios::end);
    std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (size < 0) {
        error = "cannot read file";
        return nullptr;
    }
    if (size > MAX_FILE_BYTES) {
        error = "file too large";
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.read(reinterpret_cast<char*>(bytes.data()), size);
    if (stream.gcount() != size) {
        error = "cannot read file";
        return nullptr;
    }
    return openMemory(std::move(bytes), error);
}
