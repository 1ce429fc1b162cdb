#pragma once
// What a screen benchmark runs on: packaged resources, a fresh writable
// folder, a scripted transport that never answers (nothing leaves the
// process) and a phone AppHost; optionally a phone window. Everything the
// screens leave behind (director, queue, client, caches, audio) is torn down
// with it.
#include <memory>
#include <string>

#include "app/app_host.h"
#include "engine/audio/simple_audio_engine.h"
#include "engine/core/director.h"
#include "engine/core/gl_view.h"
#include "engine/network/http_client.h"
#include "engine/network/scripted_transport.h"
#include "engine/platform/file_utils.h"
#include "engine/textures/animation_cache.h"
#include "engine/textures/sprite_frame_cache.h"
#include "engine/textures/texture_cache.h"
#include "net/download_manager.h"
#include "services/cache_manager.h"
#include "tests/bench/temp_folder.h"

namespace bench {

class PhoneBenchHost {
public:
    // `name` names the temporary folder (and the window, when there is one).
    explicit PhoneBenchHost(const std::string& name) : name_(name), folder_(name) {
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(TP_RESOURCE_DIR);
        files->setWritablePath(folder_.path);
        engine::network::HttpClient::setTransport(std::make_shared<engine::network::ScriptedTransport>());
        host_ = std::make_unique<AppHost>();
        host_->setUiResRoot("phone/");
        host_->setResPath(folder_.path);
    }
    ~PhoneBenchHost() {
        engine::Director::destroyInstance();
        DownloadManager::resetForTests();
        engine::network::HttpClient::destroyInstance();
        engine::network::HttpClient::setTransport(nullptr);
        CacheManager::resetForTests();
        engine::AnimationCache::destroyInstance();
        engine::SpriteFrameCache::destroyInstance();
        engine::TextureCache::destroyInstance();
        host_.reset();
        engine::SimpleAudioEngine::end();
        engine::FileUtils::getInstance()->resetForTests();
    }
    PhoneBenchHost(const PhoneBenchHost&) = delete;
    PhoneBenchHost& operator=(const PhoneBenchHost&) = delete;

    // A 1136 x 640 phone window on the director.
    void usePhoneWindow() {
        engine::GLView* view = engine::GLView::create(name_);
        view->setFrameSize(1136, 640);
        view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::EXACT_FIT);
        engine::Director::getInstance()->setOpenGLView(view);
    }

    const std::string& folder() const { return folder_.path; }

private:
    std::string name_;
    TempFolder folder_;
    std::unique_ptr<AppHost> host_;
};

}  // namespace bench
