// Ogg Vorbis from memory: libvorbisfile reads through callbacks on our buffer.
#include "audio/VorbisDecoder.h"

#include <algorithm>
#include <cstring>

namespace {
// Longer than any music track; a length past it comes from a damaged page.
constexpr int64_t MAX_SECONDS = 24 * 3600;
constexpr int MAX_RATE = 768000;
// Consecutive recoverable errors (holes in the data) before giving up.
constexpr int MAX_HOLES = 64;
// Room for one packet of up to eight channels.
constexpr size_t SCRATCH_SAMPLES = 8 * 4096;

size_t readCallback(void* into, size_t size, size_t count, void* source)
{
    if (size == 0)
        return 0;
    return static_cast<VorbisDecoder*>(source)->readBytes(into, size * count) / size;
}

int seekCallback(void* source, ogg_int64_t offset, int whence)
{
    return static_cast<VorbisDecoder*>(source)->seekBytes(offset, whence);
}

long tellCallback(void* source)
{
    return static_cast<VorbisDecoder*>(source)->tellBytes();
}
}

size_t VorbisDecoder::readBytes(void* into, size_t size)
{
    size_t count = std::min(size, file.size() - cursor);
    if (count > 0)
        std::memcpy(into, file.data() + cursor, count);
    cursor += count;
    return count;
}

int VorbisDecoder::seekBytes(int64_t offset, int whence)
{
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(cursor) : int64_t(file.size());
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    if (offset < -base || offset > int64_t(file.size()) - base)
        return -1;
    cursor = size_t(base + offset);
    return 0;
}

namespace {
// The file must end with a complete page flagged as the end of the stream:
// anything else was cut short, and its length would silently be wrong.
bool endsWithLastPage(const std::vector<uint8_t>& bytes)
{
    constexpr size_t HEADER = 27;
    constexpr size_t MAX_PAGE = HEADER + 255 + 255 * 255;
    constexpr uint8_t END_OF_STREAM = 0x04;
    size_t lowest = bytes.size() > MAX_PAGE ? bytes.size() - MAX_PAGE : 0;
    for (size_t at = bytes.size() >= HEADER ? bytes.size() - HEADER + 1 : 0; at-- > lowest;) {
        const uint8_t* page = bytes.data() + at;
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0)
            continue;
        size_t segments = page[26];
        if (bytes.size() - at < HEADER + segments)
            continue;
        size_t size = HEADER + segments;
        for (size_t i = 0; i < segments; ++i)
            size += page[HEADER + i];
        if (at + size == bytes.size())
            return (page[5] & END_OF_STREAM) != 0;
    }
    return false;
}
}

std::unique_ptr<VorbisDecoder> VorbisDecoder::open(std::vector<uint8_t> bytes, std::string& error)
{
    if (!endsWithLastPage(bytes)) {
        error = "truncated Ogg file (no final page)";
        return nullptr;
    }
    std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder());
    decoder->file = std::move(bytes);
    ov_callbacks callbacks{readCallback, seekCallback, nullptr, tellCallback};
    // A failed open leaves nothing to clear: libvorbisfile cleans up itself.
    if (int result = ov_open_callbacks(decoder.get(), &decoder->vorbis, nullptr, 0, callbacks); result != 0) {
        error = result == OV_ENOTVORBIS ? "not Vorbis data" : "damaged Ogg Vorbis headers";
        return nullptr;
    }
    decoder->opened = true;
    if (!ov_seekable(&decoder->vorbis)) {
        error = "Ogg Vorbis stream without a known length";
        return nullptr;
    }
    const vorbis_info* first = ov_info(&decoder->vorbis, 0);
    if (!first || first->rate < 1 || first->rate > MAX_RATE || first->channels < 1) {
        error = "Ogg Vorbis rate or channel count out of range";
        return nullptr;
    }
    // Positions count frames at one rate, so every chained link must share it.
    for (long link = 1; link < ov_streams(&decoder->vorbis); ++link) {
        const vorbis_info* info = ov_info(&decoder->vorbis, static_cast<int>(link));
        if (!info || info->rate != first->rate || info->channels < 1) {
            error = "chained Ogg Vorbis links differ in rate";
            return nullptr;
        }
    }
    decoder->sampleRate = static_cast<int>(first->rate);
    ogg_int64_t total = ov_pcm_total(&decoder->vorbis, -1);
    if (total < 0 || total > MAX_SECONDS * decoder->sampleRate) {
        error = "Ogg Vorbis length out of range";
        return nullptr;
    }
    decoder->frameCount = total;
    return decoder;
}

VorbisDecoder::~VorbisDecoder()
{
    if (opened)
        ov_clear(&vorbis);
}

int64_t VorbisDecoder::read(int16_t* stereo, int64_t frames)
{
    int64_t wanted = std::clamp<int64_t>(frameCount - position, 0, std::max<int64_t>(frames, 0));
    int64_t done = 0;
    int holes = 0;
    while (done < wanted) {
        if (pendingFrom < pending.size()) {
            int64_t count = std::min<int64_t>(wanted - done, int64_t(pending.size() - pendingFrom) / 2);
            std::memcpy(stereo + 2 * done, pending.data() + pendingFrom, size_t(count) * 4);
            pendingFrom += size_t(count) * 2;
            done += count;
            continue;
        }
        // ov_read returns at most one packet of one link, whose channel count
        // may change at a chain boundary: decode, then convert what came.
        int link = 0;
        scratch.resize(SCRATCH_SAMPLES);
        long got = ov_read(&vorbis, reinterpret_cast<char*>(scratch.data()), int(SCRATCH_SAMPLES * 2), 0, 2, 1, &link);
        if (got == OV_HOLE && ++holes <= MAX_HOLES)
            continue;
        if (got <= 0)
            break;
        holes = 0;
        const vorbis_info* info = ov_info(&vorbis, link);
        int channels = info ? std::max(info->channels, 1) : 1;
        size_t count = size_t(got) / (size_t(channels) * 2);
        int second = channels > 1 ? 1 : 0;
        pending.resize(count * 2);
        pendingFrom = 0;
        for (size_t i = 0; i < count; ++i) {
            pending[2 * i] = scratch[i * size_t(channels)];
            pending[2 * i + 1] = scratch[i * size_t(channels) + size_t(second)];
        }
    }
    position += done;
    return done;
}

bool VorbisDecoder::seek(int64_t frame)
{
    if (frame < 0 || frame > frameCount)
        return false;
    pending.clear();
    pendingFrom = 0;
    if (ov_pcm_seek(&vorbis, frame) != 0)
        return false;
    position = frame;
    return true;
}
