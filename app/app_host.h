#pragma once
// The application object: display set-up, device identifier, storage root and
// cache folders at launch, background and foreground handling, and the
// app-wide state every screen reads (storage root, background music, UUID, UI
// resource root, tablet flag, video error flag, play list and its index).
// One per process; main thread only.
#include <string>

#include "engine/base/geometry.h"
#include "engine/platform/application.h"
#include "net/json.h"

class AppHost : public engine::Application {
public:
    AppHost();
    ~AppHost() override;

    // The engine's application instance, when it is an AppHost.
    static AppHost* getInstance();

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void initGLContextAttrs() override;

    virtual std::string getResPath();
    virtual void setResPath(std::string path);
    virtual std::string getBGMPath();
    virtual void setBGMPath(std::string path);
    virtual std::string getUUID();
    virtual void setUUID(std::string uuid);
    virtual std::string getUiResRoot();
    virtual void setUiResRoot(std::string root);
    virtual bool getVideoErrorFlag();
    virtual void setVideoErrorFlag(bool flag);
    virtual JsonArray getPlayList();
    virtual void setPlayList(JsonArray list);
    virtual int getCurrentIndex();
    virtual void setCurrentIndex(int index);
    // A book starts playing: its list and its index in it, set together, so
    // that continuous play and favourites act on that book whatever list
    // another screen set meanwhile.
    void setPlayListAndIndex(JsonArray list, int index);

    bool isTablet() const { return tablet; }
    // Launch asks the host; a test of the tablet layout sets it itself.
    void setTablet(bool on) { tablet = on; }

    // Continuous play and favourites for the host's player, on the play list
    // and the current index.
    // Steps to the next stored entry and answers "<thumbnail path>,<video
    // path>,<id>"; "" for an empty list or an index outside it.
    std::string getNextVideoInfo(int step);
    // The current entry's "author_description"; "" without one.
    std::string getAuthorDescription();
    // Whether the current entry's id is in the settings list "favoriteArray".
    bool isFavorite();
    // Adds or removes the current entry's id there; the play list's size (0,
    // and nothing changed, for an empty list or an index outside it).
    int onFavorite(bool on);

    // Deletes a folder and everything in it, depth first: 0 on success, else
    // -1 or the failing call's result, with the entries not yet reached left.
    // Links are removed, never followed.
    static int remove_directory(const char* path);

    // The design size for a window: its height becomes 1536 on tablets and
    // 640 on phones, its width follows the window's aspect ratio.
    static engine::Size designResolutionFor(const engine::Size& window, bool tablet);

private:
    std::string resPath;
    std::string bgmPath;
    std::string uuid;
    std::string uiResRoot;
    bool videoErrorFlag = false;
    JsonArray playList;
    int currentIndex = 0;
    bool tablet = false;
};
