// The main scene: when the kids' screen comes, the first-run slides, the
// tabs and their gates, the sound button, the back key and the music across
// a main-to-main replacement.
#include <atomic>

#include "engine/audio/simple_audio_engine.h"
#include "screens/parents/recommend_app_layer.h"
#include "services/data_manager.h"
#include "tests/screens/main_scene_fixture.h"

namespace main_scene_test {
namespace {

// Each test sets up pictures on the local test server first and opens the main scene afterwards,
// since opening it is what starts the downloads.
class MainLayerPictures : public MainSceneTest {
protected:
    // Gives the same "/pictures/" path that servePicture() registers, so a name passed to both
    // refers to one picture.
    std::string picture(const std::string& name) const { return server.url("/pictures/" + name); }
    // The body contains the name, so two pictures never have equal content. A name that is never
    // passed here stays unserved, which is how a test gets a failing download.
    void servePicture(const std::string& name) {
        server.serveBody("/pictures/" + name, "picture " + name, "image/png");
    }
};

TEST_F(MainLayerPictures, AllStoredShowsTheKidsScreenAtOnceAndTheSlidesHalfASecondLater) {
    cacheBackgrounds({picture("a.png"), picture("b.jpg")});
    // Both files are in the store before the scene opens, so the pending count is 0 from the start
    // and nothing has to be downloaded.
    storePicture(picture("a.png"));
    storePicture(picture("b.jpg"));
    cacheAnnouncements(2);

    MainLayer* layer = openMainScene();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isShowingBackgrounds());
    EXPECT_EQ(layer->getPendingBackgroundCount(), 0);
    EXPECT_EQ(kidsScreensMade, 1);
    ASSERT_NE(layer->getChildByTag(MainLayer::kKidsScreenTag), nullptr);
    EXPECT_EQ(layer->getChildByTag(MainLayer::kKidsScreenTag)->getLocalZOrder(), MainLayer::kKidsScreenZ);
    EXPECT_EQ(layer->getBackgroundImageLists().size(), 1u);
    // The slides come on a delay of their own: none yet here, one after the 0.6 s stepped below.
    EXPECT_EQ(slidesMade, 0);

    TestDriver::stepSeconds(0.6f);
    EXPECT_EQ(slidesMade, 1);
    EXPECT_NE(layer->getChildByTag(MainLayer::kSlidesTag), nullptr);
    // The fallback is false, so this passes only if the showing of the slides really stored true.
    EXPECT_TRUE(DataManager::getInstance()->getBoolData("dataShowInfo", false));

    // A second main scene of the run leaves the slides to the info tab.
    layer = openMainScene();
    // Waits as long as the first time, so slides on the same delay would have appeared by now.
    TestDriver::stepSeconds(0.6f);
    EXPECT_EQ(slidesMade, 1);
    EXPECT_EQ(layer->getChildByTag(MainLayer::kSlidesTag), nullptr);
}

TEST_F(MainLayerPictures, ThreeMissingShowWhenTheLastArrivesAndMusicDoesNotCount) {
    servePicture("1.png");
    servePicture("2.png");
    server.serveBody("/music.mp3", "music", "audio/mpeg");
    // Atomic because the server's handler reads it on another thread while the test thread sets
    // it.
    std::atomic<bool> third{false};
    // Holds back the answer for the third picture until the test releases it, which keeps exactly
    // one picture pending for as long as the checks need.
    server.get("/pictures/3.png", [&third](const httplib::Request&, httplib::Response& response) {
        while (!third) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        response.set_content("picture 3", "image/png");
    });
    cacheBackgrounds({picture("1.png"), picture("2.png"), picture("3.png")}, server.url("/music.mp3"));

    MainLayer* layer = openMainScene();
    ASSERT_NE(layer, nullptr);
    // Four URLs are cached, three pictures and the music, but only the pictures are counted.
    EXPECT_EQ(layer->getPendingBackgroundCount(), 3);
    // Both conditions are needed: the count of 1 shows that two pictures arrived, and the music
    // file, stored under the MD5 of its URL, shows that the music is finished too. Only then does
    // a hidden kids' screen prove that music is not counted.
    ASSERT_TRUE(stepUntil([&] {
        return layer->getPendingBackgroundCount() == 1 &&
               fs::exists(others + DownloadManager::urlMd5String(server.url("/music.mp3")));
    }));
    TestDriver::stepSeconds(1.5f);  // the music's completion is heard
    EXPECT_FALSE(layer->isShowingBackgrounds());
    EXPECT_EQ(layer->getChildByTag(MainLayer::kKidsScreenTag), nullptr);

    third = true;
    ASSERT_TRUE(stepUntil([&] { return layer->isShowingBackgrounds(); }));
    EXPECT_EQ(kidsScreensMade, 1);
    EXPECT_EQ(layer->getPendingBackgroundCount(), 0);
}

TEST_F(MainLayerPictures, APictureListedTwiceOrFailingForGoodStillLetsTheKidsScreenCome) {
    servePicture("twice.png");
    // "/pictures/gone.png" is not served: every attempt fails.
    DownloadTask::setStallTimeout(2);
    // Three entries but two different URLs, so the pending count starts at 2. Counting the
    // repeated one twice would leave the count above zero after its single completion.
    cacheBackgrounds({picture("twice.png"), picture("gone.png"), picture("twice.png")});

    MainLayer* layer = openMainScene();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getPendingBackgroundCount(), 2);
    // The long limit leaves room for the failing picture to use up its attempts. Giving up on it
    // has to lower the count just as an arrival does.
    ASSERT_TRUE(stepUntil([&] { return layer->isShowingBackgrounds(); }, std::chrono::seconds(60)));
    EXPECT_EQ(kidsScreensMade, 1);
    // The timeout is a static setting that outlives this test, so it goes back to 0 for the tests
    // that follow.
    DownloadTask::setStallTimeout(0);
}

TEST_F(MainLayerPictures, ACompletionHeardByAnotherListenerIsFoundOnTheRecheck) {
    servePicture("late.png");
    cacheBackgrounds({picture("late.png")});
    MainLayer* layer = openMainScene();
    ASSERT_NE(layer, nullptr);

    // A video whose query names a picture is no picture of this layer.
    layer->downloadFileDidComplete({{"URL", engine::GenericValue("https://127.0.0.1/v.mp4?thumb=x.jpg")}});
    // The count is unchanged, so an image extension somewhere in the query is not enough for a URL
    // to be taken as a picture.
    EXPECT_EQ(layer->getPendingBackgroundCount(), 1);

    // Overrides nothing, so completions that reach it go no further and the layer never hears of
    // them.
    class Other : public DownloadManagerDelegate {
    } other;
    DownloadManager* queue = DownloadManager::getInstance();
    queue->delegate = &other;
    // Once the URL has left the queue its completion has been delivered to the other listener. The
    // layer still counts the picture as pending, although it is already stored.
    ASSERT_TRUE(stepUntil([&] { return !queue->isUrlInDownloadQueue(picture("late.png")); }));
    EXPECT_FALSE(layer->isShowingBackgrounds());

    // The other listener leaves; the layer hears the queue again and looks.
    queue->delegate = nullptr;
    // Assigning nullptr does not leave the delegate empty here: it falls back to the layer, which
    // is what triggers the new look at the pending pictures.
    EXPECT_EQ(queue->delegate.get(), layer);
    TestDriver::stepFrames();
    EXPECT_TRUE(layer->isShowingBackgrounds());
    // Another recheck after the kids' screen is up must change nothing; the count of screens made
    // stays at 1.
    layer->recheckPendingPictures();
    EXPECT_EQ(kidsScreensMade, 1);
}

TEST_F(MainLayerPictures, OfflineShowsAtOnceWithWhatIsStored) {
    // Has to come before the scene opens, because the layer decides on opening whether to wait for
    // pictures.
    DownloadManager::getInstance()->setOffline();
    cacheBackgrounds({picture("never.png")});
    MainLayer* layer = openMainScene();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isShowingBackgrounds());
    EXPECT_EQ(kidsScreensMade, 1);
}

TEST_F(MainSceneTest, CachedBackgroundsOfAnotherShapeShowTheKidsScreenAtOnce) {
    // Each text breaks the expected shape one level deeper: no JSON at all, an array where an
    // object belongs, an empty list, a number as a list entry, and wrong types inside an entry.
    for (const char* text :
         {"not json", "{\"data\":[]}", "{\"data\":{\"backgrounds\":[]}}", "{\"data\":{\"backgrounds\":[7]}}",
          "{\"data\":{\"backgrounds\":[{\"background_music\":{\"data\":3},\"background_images\":{}}]}}"}) {
        // Every round stores under the same key, so each new main scene reads the text of its own
        // round.
        CacheManager::getInstance()->insertData(text, "bookshelfBgCacheIdentifier");
        MainLayer* layer = openMainScene();
        ASSERT_NE(layer, nullptr) << text;
        EXPECT_TRUE(layer->isShowingBackgrounds()) << text;
    }
}

TEST_F(MainSceneTest, TheAdIdReportGoesOutWhenTheKidsScreenComes) {
    cacheBackgrounds({});
    openMainScene();
    ASSERT_TRUE(waitForRequests("/ad/adid?", 1));
    for (const auto& entry : transport->requests()) {
        // The transport records all requests of the scene, the ping among them, so others are
        // skipped.
        if (entry.url.find("/ad/adid?") == std::string::npos) continue;
        EXPECT_EQ(entry.method, engine::network::HttpRequest::Type::POST);
        // rfind() with position 0 can match only at the start, so this is a prefix test; the query
        // after the question mark is left open.
        EXPECT_EQ(entry.url.rfind(server.url("/api/v2/ad/adid?"), 0), 0u) << entry.url;
        EXPECT_EQ(entry.body.rfind("ad_id=", 0), 0u);
    }
}

// --- the sound button

TEST_F(MainSceneTest, EveryTenthSoundPressCopiesTheIdAndTellsSo) {
    cacheBackgrounds({});
    MainLayer* layer = openMainScene();
    ASSERT_NE(layer, nullptr);
    auto* sound = dynamic_cast<engine::Button*>(TestDriver::findByName("SoundButton"));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getNormalFile(), "phone/main/bgm_on.png");
    auto* audio = engine::SimpleAudioEngine::getInstance();

    // Twenty presses cover two full rounds. Press 9 leaves the sound off, a count of 9 and no
    // message; press 10 turns it on, shows the first message and sets the count back to 0; press
    // 20 shows the second.
    for (int press = 1; press <= 20; ++press) {
        ASSERT_TRUE(TestDriver::tap(sound));
        TestDriver::stepFrames();
        // The sound starts on, so odd presses turn it off and even ones turn it on again.
        const bool on = press % 2 == 0;
        EXPECT_EQ(DataManager::getInstance()->getBoolData("dataSound", true), on) << press;
        EXPECT_EQ(audio->getBackgroundMusicVolume(), on ? 1.0f : 0.0f) << press;
        EXPECT_EQ(sound->getNormalFile(), on ? "phone/main/bgm_on.png" : "phone/main/bgm_off.png") << press;
        // Both pictures have to change together, or a held button would show the previous state.
        EXPECT_EQ(sound->getPressedFile(), sound->getNormalFile());
        EXPECT_EQ(engine::getShownMessageBoxes().size(), static_cast<size_t>(press / 10)) << press;
        EXPECT_EQ(layer->getSoundButtonPressCount(), press % 10);
    }
    const auto shown = engine::getShownMessageBoxes();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().title, "");
    EXPECT_NE(shown.back().text.find("ユーザーIDをクリップボードにコピーしました。"), std::string::npos);

    // A new main layer starts counting afresh and shows the stored choice.
    openMainScene();
    sound = dynamic_cast<engine::Button*>(TestDriver::findByName("SoundButton"));
    // The twentieth press left the sound on, so the new layer starts with the "on" picture, while
    // its press count does not carry over.
    EXPECT_EQ(sound->getNormalFile(), "phone/main/bgm_on.png");
    EXPECT_EQ(mainLayer()->getSoundButtonPressCount(), 0);
}

// --- tabs

class MainLayerTabs : public MainSceneTest {
protected:
    void SetUp() override {
        MainSceneTest::SetUp();
        cacheBackgrounds({});
        layer = openMainScene();
        ASSERT_NE(layer, nullptr);
    }
    // The second tap comes two frames after the first, while the first is still being handled; the
    // 0.4 s afterwards give both time to open whatever they would. Returns void because the ASSERT
    // macros need it.
    void tapTwiceQuickly(const char* name) {
        engine::Node* tab = TestDriver::findByName(name);
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(TestDriver::tap(tab));
        TestDriver::stepFrames(2);
        ASSERT_TRUE(TestDriver::tap(tab));
        TestDriver::stepSeconds(0.4f);
    }
    // getChildByTag() returns a single match and would hide a duplicate, so the children are
    // counted.
    int countTagged(int tag) const {
        int count = 0;
        for (engine::Node* child : layer->getChildren()) count += child->getTag() == tag;
        return count;
    }
    MainLayer* layer = nullptr;
};

TEST_F(MainLayerTabs, TwoQuickTapsOpenOneScreen) {
    tapTwiceQuickly("InfoButton");
    EXPECT_EQ(slidesMade, 1);
    EXPECT_EQ(countTagged(MainLayer::kSlidesTag), 1);
    layer->removeChildByTag(MainLayer::kSlidesTag);

    tapTwiceQuickly("AppButton");
    EXPECT_EQ(countTagged(MainLayer::kGateTag), 1);
    // The apps tab and the menu tab both open their gate under kGateTag, so one left here would
    // spoil the next count.
    layer->removeChildByTag(MainLayer::kGateTag);

    tapTwiceQuickly("MenuButton");
    EXPECT_EQ(countTagged(MainLayer::kGateTag), 1);
    EXPECT_EQ(dynamic_cast<CheckLayer*>(layer->getChildByTag(MainLayer::kGateTag))->getLocalZOrder(),
              MainLayer::kGateZ);
}

TEST_F(MainLayerTabs, ADragAcrossATabPlaysTheFeedbackAndOpensNothing) {
    engine::Node* tab = TestDriver::findByName("AppButton");
    const engine::Vec2 centre = TestDriver::centreOf(tab);
    // Within the tab's picture, but farther than a tap may travel on a phone.
    TestDriver::drag(centre + engine::Vec2(-20, 0), centre + engine::Vec2(20, 0), 4);
    TestDriver::stepFrames(2);
    // The tab grows as feedback to the touch and is back at its normal size 0.3 s later, although
    // the 40 points of travel keep the drag from counting as a tap.
    EXPECT_GT(tab->getScale(), 1.0f);
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(tab->getScale(), 1.0f);
    EXPECT_EQ(layer->getChildByTag(MainLayer::kGateTag), nullptr);
}

TEST_F(MainLayerTabs, GatesLeadToTheirScreens) {
    layer->showAd();
    auto* gate = dynamic_cast<CheckLayer*>(layer->getChildByTag(MainLayer::kGateTag));
    ASSERT_NE(gate, nullptr);
    // Calls the layer's handler directly with a passed check, in place of solving the gate. The
    // frame stepped next lets the gate go before its absence is checked.
    layer->closeAdChecking(true, gate);
    TestDriver::stepFrames();
    EXPECT_EQ(layer->getChildByTag(MainLayer::kGateTag), nullptr);
    ASSERT_NE(layer->getChildByTag(MainLayer::kRecommendedAppsTag), nullptr);
    EXPECT_EQ(layer->getChildByTag(MainLayer::kRecommendedAppsTag)->getLocalZOrder(), MainLayer::kRecommendedAppsZ);

    int firstViews = 0;
    // Replaces the maker's hook with a counter, to see that the kids' screen is sent to its first
    // view once while the menu opens.
    screen_factories::testMakers().kidsScreenToFirstView = [&](engine::Node*) { ++firstViews; };
    layer->onMenuButton();
    gate = dynamic_cast<CheckLayer*>(layer->getChildByTag(MainLayer::kGateTag));
    ASSERT_NE(gate, nullptr);
    layer->closeChecking(true, gate);
    engine::Node* menu = layer->getChildByTag(MainLayer::kParentsMenuTag);
    ASSERT_NE(menu, nullptr);
    // The menu starts 640 points below its place and slides up to 0 within 0.3 s.
    EXPECT_EQ(menu->getPosition().y, -640);
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(menu->getPosition().y, 0);
    EXPECT_EQ(firstViews, 1);

    // The slides' answer of type 0 asks for the recommended apps' gate.
    layer->removeChildByTag(MainLayer::kRecommendedAppsTag);
    // The map holds an id and no type at all, and the gate still opens.
    layer->closeAnnoucement({{"id", engine::GenericValue(3)}});
    EXPECT_NE(layer->getChildByTag(MainLayer::kGateTag), nullptr);
}

TEST_F(MainLayerTabs, TheBuiltInFactoriesGiveTheRealScreens) {
    screen_factories::testMakers() = {};
    layer->onInfoButton(true);
    layer->showAd();
    layer->closeAdChecking(true, dynamic_cast<CheckLayer*>(layer->getChildByTag(MainLayer::kGateTag)));
    layer->onMenuButton();
    layer->closeChecking(true, dynamic_cast<CheckLayer*>(layer->getChildByTag(MainLayer::kGateTag)));
    TestDriver::stepSeconds(0.3f);
    EXPECT_EQ(layer->getChildByTag(MainLayer::kGateTag), nullptr);
    // The slides, the recommended apps (the apps tab opened them) and the parents' menu are built.
    EXPECT_NE(layer->getChildByTag(MainLayer::kSlidesTag), nullptr);
    EXPECT_NE(dynamic_cast<RecommendAppLayer*>(layer->getChildByTag(MainLayer::kRecommendedAppsTag)), nullptr);
    ASSERT_NE(layer->getChildByTag(MainLayer::kParentsMenuTag), nullptr);
    EXPECT_STREQ(layer->getChildByTag(MainLayer::kParentsMenuTag)->kindName(), "MenuLayer");
}

// --- the back key

struct BackKeyCase {
    // Shown by SCOPED_TRACE when a check fails, since the test's own name holds only an index.
    const char* state;
    // Brings the freshly opened main layer into the state under test.
    std::function<void(MainLayer*)> open;
    // Runs right after the key press, before any further frame is stepped.
    std::function<void(MainLayer*)> check;
    // Whether the key ends the application; true only when nothing lies over the kids' screen.
    bool ends;
};

class MainLayerBackKey : public MainLayerTabs, public ::testing::WithParamInterface<int> {};

// The table is built on the first call and shared from then on. Its order matters, because the
// test parameter is an index into it.
const std::vector<BackKeyCase>& backKeyCases() {
    static const std::vector<BackKeyCase> cases = {
        {"nothing over the kids' screen", [](MainLayer*) {}, [](MainLayer*) {}, true},
        {"the gate", [](MainLayer* layer) { layer->onMenuButton(); },
         [](MainLayer* layer) { EXPECT_EQ(layer->getChildByTag(MainLayer::kGateTag), nullptr); }, false},
        {"the gate over the slides",
         [](MainLayer* layer) {
             layer->onInfoButton(false);
             layer->showAd();
         },
         [](MainLayer* layer) {
             // One press closes only the topmost screen: the gate goes and the slides under it
             // stay.
             EXPECT_EQ(layer->getChildByTag(MainLayer::kGateTag), nullptr);
             EXPECT_NE(layer->getChildByTag(MainLayer::kSlidesTag), nullptr);
         },
         false},
        {"the slides", [](MainLayer* layer) { layer->onInfoButton(false); },
         [](MainLayer* layer) { EXPECT_EQ(layer->getChildByTag(MainLayer::kSlidesTag), nullptr); }, false},
        {"the slides' own gate",
         [](MainLayer* layer) {
             layer->onInfoButton(false);
             // This gate is a child of the slides, not of the main layer, so looking for kGateTag
             // on the layer would miss it.
             layer->getChildByTag(MainLayer::kSlidesTag)
                 ->addChild(makeStandIn("CheckLayer"), 50000, MainLayer::kSlidesGateTag);
         },
         [](MainLayer* layer) {
             engine::Node* slides = layer->getChildByTag(MainLayer::kSlidesTag);
             ASSERT_NE(slides, nullptr);
             EXPECT_EQ(slides->getChildByTag(MainLayer::kSlidesGateTag), nullptr);
         },
         false},
        {"a prize page on the slides",
         [](MainLayer* layer) {
             layer->onInfoButton(false);
             // The page is added without a tag, unlike the other screens, so it cannot be found by
             // one.
             layer->getChildByTag(MainLayer::kSlidesTag)->addChild(makeStandIn("PrizeWebLayer"), 6000);
         },
         [](MainLayer* layer) {
             engine::Node* slides = layer->getChildByTag(MainLayer::kSlidesTag);
             ASSERT_NE(slides, nullptr);
             EXPECT_EQ(slides->getChildrenCount(), 1u);
         },
         false},
        {"the recommended apps",
         [](MainLayer* layer) {
             // Added directly, without passing a gate, so the recommended apps are the only thing
             // open. The main layer must neither remove them nor end the application.
             layer->addChild(makeStandIn("RecommendAppLayer"), 6000, MainLayer::kRecommendedAppsTag);
         },
         [](MainLayer* layer) { EXPECT_NE(layer->getChildByTag(MainLayer::kRecommendedAppsTag), nullptr); }, false},
        {"the parents' menu",
         [](MainLayer* layer) { layer->addChild(makeStandIn("MenuLayer"), 200000, MainLayer::kParentsMenuTag); },
         [](MainLayer* layer) { EXPECT_NE(layer->getChildByTag(MainLayer::kParentsMenuTag), nullptr); }, false},
    };
    return cases;
}

TEST_P(MainLayerBackKey, AnswersByWhatIsOpen) {
    const BackKeyCase& c = backKeyCases()[static_cast<size_t>(GetParam())];
    SCOPED_TRACE(c.state);
    c.open(layer);
    TestDriver::stepFrames();
    TestDriver::pressBack();
    c.check(layer);
    // The director's ended state is read after a frame, so an ending that takes effect at the
    // frame's end is seen too.
    TestDriver::stepFrames();
    EXPECT_EQ(engine::Director::getInstance()->isEnded(), c.ends);
}

// Range() leaves out its upper bound, so this runs cases 0 to 7, all eight in the table. A case
// added there runs only if the bound is raised as well.
INSTANTIATE_TEST_SUITE_P(States, MainLayerBackKey, ::testing::Range(0, 8));

// --- music

TEST_F(MainSceneTest, AMainLayerReplacedByANewOneLeavesItTheMusic) {
    const std::string music = others + "music.mp3";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before its path is handed over.
    std::ofstream(music) << "music";
    host->setBGMPath(music);
    cacheBackgrounds({});
    openMainScene();
    auto* audio = engine::SimpleAudioEngine::getInstance();
    ASSERT_TRUE(audio->isBackgroundMusicPlaying());

    // The next main scene is built before the old one goes (the player's finish).
    openMainScene();
    // The old layer goes after the new one has been built, so its clean-up must notice the newer
    // layer and leave the music alone.
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());

    // The last main layer going stops it.
    engine::Director::getInstance()->replaceScene(engine::Scene::create());
    // The replacement takes effect in the next frame, and only then does the old layer go.
    TestDriver::stepFrames();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

}  // namespace
}  // namespace main_scene_test
