// Writes interleaved 16-bit PCM as Ogg Vorbis (libvorbisenc) or as RIFF WAVE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes pcm (interleaved, channels per frame) in variable bit rate at the
// given quality (-0.1 to 1.0). Returns an empty buffer when libvorbisenc
// refuses the settings.
std::vector<uint8_t> encodeOggVorbis(const std::vector<int16_t>& pcm, int channels, int rate, float quality = 0.4f);

// A canonical 44-byte header followed by the samples.
std::vector<uint8_t> encodeWave(const std::vector<int16_t>& pcm, int channels, int rate);

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
