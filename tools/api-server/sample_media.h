#pragma once
// Media files of the sample catalogue, made in memory: real PNG pictures,
// MPEG audio frames of silence for the background music, and video files
// that start like an MP4 container. Every file is a pure function of its
// path, so a test can compare what it stored with what was served.
#include <cstdint>
#include <string>

namespace api_server {

// A PNG of width x height in colours derived from `seed`, with a simple
// pattern so that two pictures never look alike.
std::string makePng(int width, int height, const std::string& seed);

// `frames` frames of silent MPEG-1 layer III audio (128 kbit/s, 44.1 kHz).
std::string makeSilentMp3(int frames);

// The video body for `seed`: an "ftyp" box, then a "free" box filling the
// body up to `size` bytes with bytes derived from the seed.
uint64_t videoSize(const std::string& seed);
void readVideo(const std::string& seed, uint64_t offset, size_t length, std::string& out);
std::string makeVideo(const std::string& seed);

}  // namespace api_server
