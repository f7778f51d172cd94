// Ogg Vorbis through libvorbisenc in variable bit rate; WAVE by hand.
#include "audio/AudioEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {
// A page is written as its header bytes followed by its body bytes.
void appendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Little-endian, as RIFF wants: 0x1234 goes out as 0x34 then 0x12; bits above the low 16 are
// dropped.
void put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Low half first, so all four bytes come out least significant first.
void put32(std::vector<uint8_t>& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Copies exactly four characters, so tag must have at least four.
void putTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}
}

std::vector<uint8_t> encodeOggVorbis(const std::vector<int16_t>& pcm, int channels, int rate, float quality)
{
    std::vector<uint8_t> out;
    // Also keeps the frame count below from dividing by zero.
    if (channels < 1)
        return out;
    vorbis_info info;
    vorbis_info_init(&info);
    // Only info has been set up at this point, so only info is cleared.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "oggsynth");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x4E4F4354);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // The headers stand on pages of their own, as decoders expect.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(out, page);

    // A trailing partial frame is dropped: 11 samples in stereo give 5 frames.
    const size_t frames = pcm.size() / size_t(channels);
    const size_t CHUNK = 4096;
    size_t done = 0;
    bool finished = false;
    while (!finished) {
        // At most 4096 frames go in per pass; once all are in, count is 0 and that pass marks the
        // end of the stream.
        size_t count = std::min(CHUNK, frames - done);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0); // marks the end of the stream
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = pcm[(done + i) * size_t(channels) + size_t(c)] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        // Every block the analyser has ready is encoded and its packets paged out before more
        // input goes in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(out, page);
                    if (ogg_page_eos(&page))
                        finished = true;
                }
            }
        }
        // The end-of-stream pass ends the loop even if no page with the end flag has come out yet;
        // the flush below writes what remains.
        if (count == 0)
            finished = true;
    }
    // Packets still held in a partial page are written here.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(out, page);

    // Torn down in the reverse order of set-up.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<uint8_t> encodeWave(const std::vector<int16_t>& pcm, int channels, int rate)
{
    std::vector<uint8_t> out;
    out.reserve(44 + pcm.size() * 2);
    // Two bytes per sample; the RIFF size written next counts what follows its own field, the 36
    // remaining header bytes plus the data.
    uint32_t dataBytes = uint32_t(pcm.size() * 2);
    putTag(out, "RIFF");
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    // Format 1 is integer PCM, then channels, rate, bytes per second (rate x channels x 2) and
    // bytes per frame (channels x 2); 44100 Hz stereo gives 176400 and 4.
    put16(out, 1);
    put16(out, uint32_t(channels));
    put32(out, uint32_t(rate));
    put32(out, uint32_t(rate * channels * 2));
    put16(out, uint32_t(channels * 2));
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (int16_t sample : pcm)
        put16(out, uint16_t(sample));
    return out;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The result is false if the file could not be opened or written; an existing file is
    // truncated first.
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(stream);
}
