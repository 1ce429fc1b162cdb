// A shelf of 50 thumbnails arriving: the picture sprites fetch 50 distinct
// 400x300 pictures from the local HTTPS server while the frames run, and the
// benchmark reports the longest frame (the director's step) on the main
// thread. The peer, in the same run, is what the main thread would spend if
// it decoded the same 50 pictures itself, as they may all land in one frame.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/scene.h"
#include "engine/textures/image.h"
#include "engine/textures/texture_cache.h"
#include "tests/bench/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"
#include "widgets/tp_image_sprite.h"

namespace {

constexpr int kThumbnails = 50;
constexpr int kWidth = 400, kHeight = 300;
// Director time handed to each step. The loop in arrive() does not pace itself to it, so it has no
// bearing on the measured durations.
constexpr float kFrame = 1.0f / 60;

// Writer callback for stb: the context is the std::string that thumbnail() passes, and appending
// gives the same bytes whether they come in one piece or several.
void collect(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A noisy PNG, different for each seed, so that nothing is shared or trivial.
std::string thumbnail(std::uint32_t seed) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    // Each seed starts the generator at its own value (seed 0 at 1), and a given seed yields the
    // same pixels in every run.
    std::uint32_t noise = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        // Red follows the column and wraps at 256, green and blue sit at 128, and the generator's
        // top three bits add 0 to 7. In column 300 red is 300 to 307 cut to a byte, so 44 to 51.
        rgb[i] = static_cast<uint8_t>((i % 3 == 0 ? (i / 3) % kWidth : 128) + (noise >> 29));
    }
    std::string bytes;
    // Rows are packed without padding, so the stride is 400 * 3 = 1200 bytes.
    stbi_write_png_to_func(collect, &bytes, kWidth, kHeight, 3, rgb.data(), kWidth * 3);
    return bytes;
}

// Encoded on the first call and kept for the process, so the server and the decoding peer use the
// same bytes. The Shelf constructor calls it before its benchmark's timed loop begins.
const std::vector<std::string>& thumbnails() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> made;
        for (int i = 0; i < kThumbnails; ++i) made.push_back(thumbnail(static_cast<std::uint32_t>(i)));
        return made;
    }();
    return all;
}

class Shelf {
public:
    Shelf() {
        auto* files = engine::FileUtils::getInstance();
        files->setWritablePath(folder_.path + "writable/");
        files->setResourceRoot(folder_.path + "res/");
        std::filesystem::create_directories(folder_.path + "storage/cached_images/");

        auto* director = engine::Director::getInstance();
        director->setOpenGLView(engine::GLView::create("bench-shelf"));
        director->getOpenGLView()->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::EXACT_FIT);
        director->runWithScene(engine::Scene::create());
        director->step(kFrame);
        host_ = std::make_unique<AppHost>();
        host_->setResPath(folder_.path + "storage/");

        // The routes /img/t0.png to /img/t49.png are in place before the server starts and match
        // the URLs that arrive() builds.
        for (int i = 0; i < kThumbnails; ++i) server_.serveBody("/img/t" + std::to_string(i) + ".png", thumbnails()[i]);
        if (!server_.start()) std::abort();
        BuildSettings settings = builtInSettings();
        settings.certificateBundle = test_support::TestCertificates::shared().caPath();
        overrideBuildSettings(settings);
        engine::network::setTrustedCertificates(settings.certificateBundle);
    }
    ~Shelf() {
        // The client and the director go while the server and the host still exist. The settings
        // changed by the constructor are put back afterwards, since they outlive this object.
        engine::network::HttpClient::destroyInstance();
        engine::Director::destroyInstance();
        server_.stop();
        host_.reset();
        engine::TextureCache::destroyInstance();
        overrideBuildSettings(builtInSettings());
        engine::network::setTrustedCertificates("");
        engine::FileUtils::getInstance()->resetForTests();
    }

    // One shelf's arrival; the longest frame in seconds, and the frames run.
    std::pair<double, int> arrive() {
        // Both the picture files and the textures are dropped, otherwise the second and third
        // iterations could find the pictures of the first and fetch nothing.
        std::filesystem::remove_all(folder_.path + "storage/cached_images/");
        std::filesystem::create_directories(folder_.path + "storage/cached_images/");
        engine::TextureCache::getInstance()->removeAllTextures();
        auto* director = engine::Director::getInstance();
        engine::Scene* scene = director->getRunningScene();
        scene->removeAllChildren();
        // Plain pointers for polling: the sprites stay children of the scene until the next call
        // clears it.
        std::vector<TPImageSprite*> sprites;
        for (int i = 0; i < kThumbnails; ++i) {
            TPImageSprite* sprite = TPImageSprite::create("placeholder.png");
            scene->addChild(sprite);
            sprite->loadImageWithURLString(server_.url("/img/t" + std::to_string(i) + ".png").c_str());
            sprites.push_back(sprite);
        }
        double longest = 0;
        int frames = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::any_of(sprites.begin(), sprites.end(), [](TPImageSprite* s) { return !s->loaded; })) {
            // A duration cannot be negative, so -1 tells the caller that some picture was still
            // missing after 30 seconds.
            if (std::chrono::steady_clock::now() > deadline) return {-1, frames};
            const auto start = std::chrono::steady_clock::now();
            director->step(kFrame);
            // Only the step is timed. Polling the sprites and the wait below fall outside the
            // span, so a slow server adds frames but not frame time.
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            ++frames;
            director->waitForMainThreadWork(std::chrono::milliseconds(2));
        }
        return {longest, frames};
    }

private:
    // Declared first, so destroyed last: the folder is removed only after the server and the host
    // are gone.
    bench::TempFolder folder_{"bench-shelf"};
    std::unique_ptr<AppHost> host_;
    test_support::TestHttpsServer server_;
};

void BM_ShelfOfThumbnailsArriving(benchmark::State& state) {
    Shelf shelf;
    double longest = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto [frame, count] = shelf.arrive();
        if (frame < 0) {
            state.SkipWithError("the thumbnails did not arrive");
            break;
        }
        // The longest frame is kept over all iterations, while the frame count is that of the last
        // one.
        longest = std::max(longest, frame);
        frames = count;
    }
    // Seconds to milliseconds, the unit of the peer's time. Compare this counter with the peer,
    // because this benchmark's own time covers the whole arrival, waits included.
    state.counters["longest_frame_ms"] = longest * 1000;
    state.counters["frames"] = frames;
}

// The peer: the 50 decodes on one thread, as the frame would pay them if
// they were still made there and the pictures all landed together.
void BM_DecodeShelfOnOneThread(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& bytes : thumbnails()) {
            engine::Image image;
            if (!image.initWithImageData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
                state.SkipWithError("not decoded");
                return;
            }
            // Keeps the compiler from dropping a decode whose pixels are not otherwise used.
            benchmark::DoNotOptimize(image.getData().data());
        }
    }
}

BENCHMARK(BM_ShelfOfThumbnailsArriving)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeShelfOnOneThread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
