#pragma once
// The application object the engine calls at launch and when the app goes to
// the background or comes back. One per process.
#include <string>

namespace engine {

struct GLContextAttrs {
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int depthBits = 24, stencilBits = 8;
    int multisamplingCount = 0;
};

enum class LanguageType { ENGLISH, JAPANESE, OTHER };
enum class Platform { OS_LINUX, OS_ANDROID };

class Application {
public:
    Application();
    virtual ~Application();
    static Application* getInstance();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(float interval);
    virtual void initGLContextAttrs() {}
    virtual LanguageType getCurrentLanguage() { return LanguageType::JAPANESE; }
    virtual const char* getCurrentLanguageCode() { return "ja"; }
    virtual Platform getTargetPlatform() { return Platform::OS_ANDROID; }
    virtual std::string getVersion() { return "1.0"; }
    // Opening outside pages is the host's work; the engine alone cannot.
    virtual bool openURL(const std::string& /*url*/) { return false; }
    virtual void applicationScreenSizeChanged(int /*width*/, int /*height*/) {}

    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static const GLContextAttrs& getGLContextAttrs();
};

}  // namespace engine
