// What a downloaded picture costs the main thread when a sprite applies it:
// the file read, its decode and the texture made from it, for the largest
// pictures the screens show (the main scene's full-screen backgrounds, on a
// tablet and on a phone) and for a shelf thumbnail, as PNG and as JPEG.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/bench/temp_folder.h"
#include "engine/base/ref_ptr.h"
#include "engine/textures/image.h"
#include "engine/textures/texture2d.h"

namespace {

enum Format { kPng, kJpeg };

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {
    {2048, 1536},  // a tablet background, the largest picture of any screen
    {1136, 640},   // a phone background
    {400, 300},    // a thumbnail
};

// Smooth shading with fine noise, so that neither format finds it trivial.
std::vector<uint8_t> pixels(const Size& size) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(size.width) * size.height * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            uint8_t* p = &rgb[(static_cast<std::size_t>(y) * size.width + x) * 3];
            p[0] = static_cast<uint8_t>(std::clamp(x * 255 / size.width + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(y * 255 / size.height + grain, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp((x + y) * 127 / (size.width + size.height) + 64 + grain, 0, 255));
        }
    }
    return rgb;
}

void collect(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

using Folder = bench::TempFolder;

// The picture's file, made once.
const std::string& pictureFile(Format format, const Size& size) {
    static Folder folder("bench-pictures");
    static std::string files[2][std::size(kSizes)];
    std::size_t i = 0;
    while (kSizes[i].width != size.width) ++i;
    std::string& file = files[format][i];
    if (file.empty()) {
        const std::vector<uint8_t> rgb = pixels(size);
        std::string bytes;
        if (format == kPng) {
            stbi_write_png_to_func(collect, &bytes, size.width, size.height, 3, rgb.data(), size.width * 3);
        } else {
            stbi_write_jpg_to_func(collect, &bytes, size.width, size.height, 3, rgb.data(), 90);
        }
        file = folder.path + std::to_string(size.width) + (format == kPng ? ".png" : ".jpg");
        std::ofstream(file, std::ios::binary) << bytes;
    }
    return file;
}

// What TPImageSprite::updateImage does with a stored picture: the texture
// cache reads and decodes the file and makes a texture of it.
void BM_ApplyPicture(benchmark::State& state) {
    const auto format = static_cast<Format>(state.range(0));
    const Size size = kSizes[state.range(1)];
    const std::string& file = pictureFile(format, size);
    for (auto _ : state) {
        engine::Image image;
        engine::RefPtr<engine::Texture2D> texture(new engine::Texture2D());
        texture->release();
        if (!image.initWithImageFile(file) || !texture->initWithImage(&image)) {
            state.SkipWithError("not decoded");
            break;
        }
        benchmark::DoNotOptimize(texture.get());
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.counters["pixels"] = static_cast<double>(size.width) * size.height;
    state.SetLabel(std::string(format == kPng ? "png " : "jpeg ") + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
}

void formats(benchmark::internal::Benchmark* b) {
    for (int format : {kPng, kJpeg})
        for (int size = 0; size < static_cast<int>(std::size(kSizes)); ++size) b->Args({format, size});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ApplyPicture)->Apply(formats);

}  // namespace

BENCHMARK_MAIN();
