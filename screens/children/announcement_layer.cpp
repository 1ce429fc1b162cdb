/*
 * Turns the cached announcement JSON into a ring of slides and carries a tap through to a page, a
 * browser or a player. Each slide's picture carries its announcement object, and a tap copies what
 * it needs from there into the "last tap" fields, because the gate answers later and closeChecking
 * reads those fields then. Videos take a second path: videoSteps puts them into pendingVideos, and
 * the download callbacks find them there by URL and play them. The constructor registers the layer
 * for downloads and touches; initAnnouncementLayer must then run before there is anything to page
 * or tap.
 */
#include "screens/children/announcement_layer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/app_host.h"
#include "app/build_settings.h"
#include "app/native_manager.h"
#include "app/ui_layout.h"
#include "engine/actions/actions.h"
#include "engine/base/log.h"
#include "engine/core/director.h"
#include "engine/events/event_dispatcher.h"
#include "engine/events/event_listener_touch.h"
#include "engine/network/http_client.h"
#include "engine/scene/scene.h"
#include "engine/scene/transition.h"
#include "engine/ui/menu.h"
#include "engine/ui/menu_item_image.h"
#include "engine/ui/message_box.h"
#include "net/base_request.h"
#include "net/impression_ids.h"
#include "net/post_impression_request.h"
#include "net/series_books_request.h"
#include "net/web_link.h"
#include "screens/children/video_play_layer.h"
#include "screens/parents/parents_screen_factories.h"
#include "services/audio_engine.h"
#include "services/cache_manager.h"
#include "services/data_manager.h"
#include "widgets/check_layer.h"
#include "widgets/screen_listeners.h"
#include "widgets/tp_image_sprite.h"

using engine::Vec2;

namespace {

const char kLogTag[] = "AnnouncementLayer";
const char kSlidePicture[] = "announce/slideinfo.png";
const char kPlaceholderPicture[] = "announce/placeholder.png";
const char kTitlePicture[] = "announce/slideinfo_title.png";
const char kClosePicture[] = "announce/slideinfo_btnclose.png";
const char kDotOffPicture[] = "announce/slideinfo_no_off.png";
const char kDotOnPicture[] = "announce/slideinfo_no_on.png";
const char kWaitMessage[] = "画像のDLが完了するまで少々お待ち下さい。";

const char kAnnouncementsCache[] = "announcementCacheIdentifier";
const char kOthersFolder[] = "cached_others/";
const char kSeriesBooksTag[] = "seriesBooks";

// Links of the announcement scheme, after "<scheme>://".
const char kRecommendedAppsLink[] = "pubsub/openRecommendedApps";
// Both markers end in a slash, so an id starts at the character right after them.
const char kSeriesMarker[] = "bookshelf/series/";
const char kBookMarker[] = "bookshelf/book/";
const char kAnnounceSource[] = "announce";
// A tap on a slide whose "url" is no longer than this and that carries no
// movie banner only reports the tap.
constexpr size_t kShortestLink = 9;

const engine::Color4B kShade{0, 0, 0, 100};

// Layout, tablet and phone side by side.
struct Layout {
    float titleFromTop;  // title and close button: y = H - this
    float slideY;
    float swipeDistance;
    float pictureScale;  // tablets: of the frame's width; phones: of its height
};
// Values follow the field order of Layout: a tablet swipe must travel more than 60, a phone swipe
// more than 30.
constexpr Layout kTablet{200, 130, 60, 0.86f};
constexpr Layout kPhone{80, 0, 30, 0.82f};
constexpr float kDotGap = 5;
constexpr float kDotBelowTitle = 10;
constexpr float kPictureRaise = 10;
// Spacing of the slides: W/2 + kSpacingShare x F, wider when the frame is.
constexpr float kSpacingShare = 0.4f, kWideSpacingShare = 0.44f, kWideFrameShare = 1.1f;

// The close button's press feedback.
constexpr float kCloseGrowScale = 1.2f, kCloseGrowSeconds = 0.05f;
constexpr float kCloseShrinkScale = 0.9f, kCloseShrinkSeconds = 0.1f;
constexpr float kPlayerFadeSeconds = 1.0f;

bool isTablet() { return ui_layout::tabletLayout(); }

const Layout& layout() { return isTablet() ? kTablet : kPhone; }

using ui_layout::uiPicture;

// Ends in a slash so a file name can be appended directly. Download, stored check and playback
// must all build their path from here, or a fetched video would not be found again. Without a host
// the folder is relative.
std::string othersFolder() {
    AppHost* host = AppHost::getInstance();
    return (host ? host->getResPath() : std::string()) + kOthersFolder;
}

// A missing picture gives an empty sprite and a log line, so the builders can place and name the
// result without a null check.
engine::Sprite* pictureOrEmpty(const char* name) {
    engine::Sprite* sprite = engine::Sprite::create(uiPicture(name));
    if (sprite) return sprite;
    engine::debugLog(kLogTag, "picture %s is missing", uiPicture(name).c_str());
    return engine::Sprite::create();
}

// Reports of pictures and music are other screens' business.
bool isPictureOrMusic(const std::string& url) {
    // Searches the whole address, so a query after the extension does not hide it: "a.png?v=2"
    // counts as a picture.
    for (const char* ext : {".png", ".PNG", ".jpg", ".JPG", ".mp3", ".MP3"}) {
        if (url.find(ext) != std::string::npos) return true;
    }
    return false;
}

// Rounds up to the smallest multiple of kept that reaches kMinSlides, so that the announcements
// repeat in unbroken order where the ring closes. With a minimum of 5: kept 1 gives 5, 2 gives
// (5+2-1)/2*2 = 6, 3 gives 6, 4 gives 8. The early return for 0 also keeps the division from a
// zero divisor.
int slideCountFor(int kept) {
    if (kept <= 0) return 0;
    if (kept >= AnnouncementLayer::kMinSlides) return kept;
    return (AnnouncementLayer::kMinSlides + kept - 1) / kept * kept;
}

// The format must take a string, an int and a string, in that order: host path, announcement id,
// common query. No delegate is set, so this layer hears nothing of the outcome.
void sendReport(const char* format, int id) {
    char url[2048];
    std::snprintf(url, sizeof url, format, BaseRequest::hostPath(), id, BaseRequest::defaultParams(true).c_str());
    auto* request = new BaseRequest();
    request->setRequestType(engine::network::HttpRequest::Type::GET);
    request->setUrl(url);
    engine::network::HttpClient::getInstance()->send(request);
    request->release();
}

}  // namespace

// --- building

AnnouncementLayer::Targets& AnnouncementLayer::testTargets() {
    // One set shared by all layers of the process; a maker put in here stays in force until it is
    // replaced.
    static Targets targets;
    return targets;
}

std::string AnnouncementLayer::linkPrefix() { return buildSettings().announcementLinkScheme + "://"; }

AnnouncementLayer::AnnouncementLayer() {
    // Registered before any slide exists. Download callbacks arriving that early find no pending
    // video and return.
    DownloadManager::getInstance()->delegate = this;
    setEventListener();
}

AnnouncementLayer::~AnnouncementLayer() {
    // Asks whether the director still exists, so a layer destroyed after it does not reach for its
    // dispatcher.
    if (engine::Director::exists())
        engine::Director::getInstance()->getEventDispatcher().removeEventListenersForTarget(this);
    DownloadManager::getInstance()->removeDelegate(this);
    // The series request's indicator must not outlive the slides.
    if (loadingShown) NativeManager::removeLoading();
}

void AnnouncementLayer::setEventListener() {
    listenToTouches(this);
}

// The title comes first because the dots hang from its lower edge, and the first impression comes
// last because it reads slide 0. An empty or unusable cache still gives a working layer with just
// the title and the close button.
bool AnnouncementLayer::initAnnouncementLayer(const AnnouncementCallback& callback, bool forParent) {
    if (!initWithColor(kShade)) return false;
    announcementCallback = callback;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const Layout& L = layout();

    engine::Sprite* title = pictureOrEmpty(kTitlePicture);
    title->setPosition(Vec2(win.width / 2, win.height - L.titleFromTop));
    title->setName("title");
    addChild(title, kChromeZ);

    const std::string closeFile = uiPicture(kClosePicture);
    auto* item = engine::MenuItemImage::create(closeFile, closeFile, [this](engine::Ref* sender) { onBackBtn(sender); });
    // Relative to the menu, which sits at the window's centre: the button lands at 3/4 of the
    // width and at H - titleFromTop, level with the title. For H = 1000 and an offset of 80 that
    // is 500 + 420 = 920.
    item->setPosition(Vec2(win.width / 4, win.height / 2 - L.titleFromTop));
    item->setName("closeButton");
    engine::Menu* menu = engine::Menu::create(item);
    menu->setPosition(Vec2(win.width / 2, win.height / 2));
    menu->setName("closeMenu");
    addChild(menu, kChromeZ);

    buildSlides(forParent);
    // buildSlides sets just the x of the dots; their common height is known here, where the title
    // is at hand.
    if (!dots.empty()) {
        const float dotY = title->getPositionY() - title->getContentSize().height / 2 - kDotBelowTitle;
        for (auto& dot : dots) dot->setPositionY(dotY);
    }
    if (!slides.empty()) reportCurrentImpression();
    return true;
}

// Fills slides, dots and keptCount from the cache. On an unusable cache it returns early, leaving
// both lists empty and keptCount 0, which the paging and reporting methods check for.
void AnnouncementLayer::buildSlides(bool forParent) {
    const JsonValue cached = JsonValue::parse(CacheManager::getInstance()->selectData(kAnnouncementsCache));
    if (!cached.isObject() || !cached["data"].isObject() || !cached["data"]["announcements"].isArray()) {
        engine::debugLog(kLogTag, "no announcements in the cache");
        return;
    }
    std::vector<JsonObject> kept;
    for (const JsonValue& element : cached["data"]["announcements"].asArray()) {
        const JsonObject a = element.asObject();
        // The flag of the side that opened the layer decides; an announcement may carry both flags
        // and show on both sides.
        if (a[forParent ? "show_parent" : "show_child"].asBool()) kept.push_back(a);
    }
    keptCount = static_cast<int>(kept.size());
    const int n = slideCountFor(keptCount);
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    // Slides repeat the kept announcements in order, so slide i belongs to dot i % keptCount. With
    // nothing kept n is 0 and the modulo is not reached.
    for (int i = 0; i < n; ++i) slides.emplace_back(makeSlide(i, kept[i % keptCount]));
    // makeSlide lines the slides up to the right of the centre. The last two move to its left, so
    // that the first swipe in either direction finds a neighbour: with 5 slides the offsets become
    // 0, 1, 2, -2, -1 spacings.
    if (n >= 2) slides[n - 1]->setPositionX(win.width / 2 - slideSpacing);
    if (n >= 3) slides[n - 2]->setPositionX(win.width / 2 - 2 * slideSpacing);

    for (int i = 0; i < keptCount; ++i) {
        engine::Sprite* dot = pictureOrEmpty(i == 0 ? kDotOnPicture : kDotOffPicture);
        const float w = dot->getContentSize().width;
        // Centres the row on the window. Three dots of width 20 step by 25 and sit at -25, 0 and
        // +25 from the middle.
        dot->setPositionX((w + kDotGap) * (i - (keptCount - 1) / 2.0f) + win.width / 2);
        dot->setName("dot" + std::to_string(i));
        addChild(dot, kChromeZ);
        dots.emplace_back(dot);
    }
}

// Slide 0 must be made first: it sets slideSpacing, which the other slides and moveContents use.
engine::Sprite* AnnouncementLayer::makeSlide(int index, const JsonObject& announcement) {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const Layout& L = layout();
    engine::Sprite* frame = pictureOrEmpty(kSlidePicture);
    // Anchored at the middle of the bottom edge; the tap test in onTouchEnded works out the
    // slide's area from this.
    frame->setAnchorPoint(Vec2(0.5f, 0));
    const engine::Size F = frame->getContentSize();
    if (index == 0) {
        // For W = 1000 a frame of 600 gives 500 + 240 = 740, more than 1.1 x 600 = 660, and stays.
        // A frame of 800 gives 820, less than 880, so the wider share applies: 500 + 352 = 852.
        slideSpacing = win.width / 2 + kSpacingShare * F.width;
        if (kWideFrameShare * F.width > slideSpacing) slideSpacing = win.width / 2 + kWideSpacingShare * F.width;
    }
    frame->setPosition(Vec2(win.width / 2 + slideSpacing * index, L.slideY));
    frame->setName("slide" + std::to_string(index));
    addChild(frame, kSlideZ);

    TPImageSprite* picture = TPImageSprite::create(uiPicture(kPlaceholderPicture).c_str());
    picture->setPosition(Vec2(F.width / 2, F.height / 2 + kPictureRaise));
    picture->setTag(index);
    // The picture keeps the whole announcement; taps and impressions read it back from here
    // instead of looking it up by index.
    picture->setBookInfo(announcement);
    picture->setName(kPictureName);
    frame->addChild(picture, kPictureZ);
    picture->loadImageWithURLString(announcement["image"].asString().c_str());
    const engine::Size p = picture->getContentSize();
    // Fits one side and keeps the proportions: on a tablet a frame 500 wide and a picture 1000
    // wide give 0.86 x 500 / 1000 = 0.43. A picture without a size keeps its scale, which avoids a
    // division by zero.
    if (isTablet()) {
        if (p.width > 0) picture->setScale(L.pictureScale * F.width / p.width);
    } else if (p.height > 0) {
        picture->setScale(L.pictureScale * F.height / p.height);
    }
    return frame;
}

// Null for an index outside the ring or a slide without its picture child, so callers must check
// the result.
TPImageSprite* AnnouncementLayer::pictureOf(int slideIndex) const {
    if (slideIndex < 0 || slideIndex >= static_cast<int>(slides.size())) return nullptr;
    return dynamic_cast<TPImageSprite*>(slides[slideIndex]->getChildByName(kPictureName));
}

void AnnouncementLayer::reportCurrentImpression() {
    if (TPImageSprite* picture = pictureOf(currentIndex)) impression(picture->getBookInfo()["id"].asInt());
}

// --- reports

void AnnouncementLayer::impression(int id) {
    // Reported twice over: to the server by a GET and to the host's event tracking, both with the
    // same announcement id.
    sendReport("%s/announcements/%d/impression?%s", id);
    NativeManager::trackEvent("bookShelf", "announcement/impression", std::to_string(id).c_str(), 0);
}

void AnnouncementLayer::click(int id) {
    sendReport("%s/announcements/%d/click?%s", id);
    NativeManager::trackEvent("bookShelf", "announcement/click", std::to_string(id).c_str(), 0);
}

// --- touches and paging

bool AnnouncementLayer::onTouchBegan(engine::Touch* touch, engine::Event*) {
    // Returning true claims the touch; without it the move and end events would not follow.
    touchTravel.begin(touch->getLocation());
    touchMoved = false;
    return true;
}

// Recognises a paging move by its tag, so other actions on a slide do not count.
bool AnnouncementLayer::anySlideMoving() const {
    return std::any_of(slides.begin(), slides.end(),
                       [](const auto& slide) { return slide->getActionByTag(kMoveActionTag) != nullptr; });
}

void AnnouncementLayer::onTouchMoved(engine::Touch* touch, engine::Event*) {
    touchTravel.move(touch->getLocation());
    touchMoved = touchTravel.moved();
    // The finger would fight the paging moves.
    if (!touchMoved || anySlideMoving()) return;
    // The delta since the previous event, not since the start: the slides shift together and keep
    // their spacing.
    const float dx = touch->getDelta().x;
    for (auto& slide : slides) slide->setPositionX(slide->getPositionX() + dx);
}

// Sorts the finished touch into a swipe, an aborted drag or a tap, in that order. A distance of
// exactly D is not yet a swipe.
void AnnouncementLayer::onTouchEnded(engine::Touch* touch, engine::Event*) {
    const int n = static_cast<int>(slides.size());
    if (n == 0) return;
    const Vec2 end = touch->getLocation();
    const float dx = end.x - touchTravel.start().x;
    const float D = layout().swipeDistance;
    if (dx > D || dx < -D) {
        // A swipe during a running page is dropped. canMove comes back in moveEnded, so
        // moveContents must follow once it is cleared, or paging would stay locked.
        if (!canMove) return;
        canMove = false;
        previousIndex = currentIndex;
        // A drag to the right brings in the slide on the left, so the index goes down; from slide
        // 0 of 6 it wraps to 5.
        if (dx > D) {
            currentIndex = currentIndex == 0 ? n - 1 : currentIndex - 1;
            moveContents(1);
        } else {
            currentIndex = currentIndex == n - 1 ? 0 : currentIndex + 1;
            moveContents(-1);
        }
        return;
    }
    if (touchMoved) return;  // a drag that came to rest between the tap and the swipe distance
    // Tests all the slides, so a neighbour showing at the edge can be tapped as well as the one in
    // the centre. The first slide that holds the point takes the tap.
    for (auto& slide : slides) {
        const engine::Size size = slide->getContentSize();
        const engine::Rect area(slide->getPositionX() - size.width / 2, slide->getPositionY(), size.width,
                                size.height);
        if (!area.containsPoint(end)) continue;
        if (auto* picture = dynamic_cast<TPImageSprite*>(slide->getChildByName(kPictureName))) onItemSprite(picture);
        return;
    }
}

// Sends the slides to their places around currentIndex, which the caller has already changed.
// direction is the way they travel: 1 to the right, -1 to the left.
void AnnouncementLayer::moveContents(int direction) {
    const int n = static_cast<int>(slides.size());
    if (n == 0) return;
    const float W = engine::Director::getInstance()->getWinSize().width;
    const float s = slideSpacing;
    const int c = currentIndex;
    for (int i = 0; i < n; ++i) {
        // The plain place is i - c spacings from the centre; the lines below bend the ends of the
        // ring round so that two slides stand on either side. For 5 slides and c = 0 the offsets
        // are 0, 1, 2, -2, -1; for c = 4 they are 1, 2, -2, -1, 0.
        float target = W / 2 + s * (i - c);
        if (c == 0 && i == n - 1) target = W / 2 - s;
        if (c == 0 && i == n - 2) target = W / 2 - 2 * s;
        if (c == 1 && i == n - 1) target = W / 2 - 2 * s;
        if (c == n - 1 && i == 0) target = W / 2 + s;
        if (c == n - 1 && i == 1) target = W / 2 + 2 * s;
        if (c == n - 2 && i == 0) target = W / 2 + 2 * s;

        engine::Sprite* slide = slides[i].get();
        const float x = slide->getPositionX();
        float seconds = kMoveSeconds;
        // A slide that changes ends jumps instead of crossing the screen. With W = 1000, spacing
        // 800 and 5 slides, paging from 0 to 1 takes slide 3 from -1100 to 2100 in zero seconds,
        // while the others glide 800 to the left.
        if (direction == -1 && target >= 0 && x < 0) seconds = 0;
        if (direction == 1 && target <= 0 && x > 0) seconds = 0;

        // A move still running from the last page would pull the slide back.
        slide->stopActionByTag(kMoveActionTag);
        engine::Action* move = nullptr;
        const Vec2 to(target, slide->getPositionY());
        // One slide alone carries the callback, so moveEnded runs once per page and not once per
        // slide.
        if (i == n - 1) {
            move = engine::Sequence::create(engine::MoveTo::create(seconds, to),
                                            engine::CallFunc::create([this] { moveEnded(); }));
        } else {
            move = engine::MoveTo::create(seconds, to);
        }
        // The tag goes on the outermost action, the sequence included, because anySlideMoving and
        // the stop above look it up on the slide.
        move->setTag(kMoveActionTag);
        slide->runAction(move);
    }
    // Sent when the move starts, not when it ends.
    reportCurrentImpression();
}

void AnnouncementLayer::moveEnded() {
    canMove = true;
    if (keptCount <= 0) return;
    // Off before on: with a single announcement both indexes fall on the same dot, and the reverse
    // order would leave it dark. With 3 announcements on 6 slides, slide 4 lights dot 1.
    dots[previousIndex % keptCount]->setTexture(uiPicture(kDotOffPicture));
    dots[currentIndex % keptCount]->setTexture(uiPicture(kDotOnPicture));
}

// --- closing

bool AnnouncementLayer::finDlCheck() const {
    // Without slides there is nothing to wait for and the answer is true, so an empty layer can be
    // closed at once.
    for (int i = 0; i < static_cast<int>(slides.size()); ++i) {
        TPImageSprite* picture = pictureOf(i);
        if (picture && !picture->loaded) return false;
    }
    return true;
}

void AnnouncementLayer::onBackBtn(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button || closing) return;
    // Blocks further presses during the button's 0.15 second feedback, which would otherwise start
    // a second closing run.
    closing = true;
    button->runAction(engine::Sequence::create(engine::ScaleTo::create(kCloseGrowSeconds, kCloseGrowScale),
                                               engine::ScaleTo::create(kCloseShrinkSeconds, kCloseShrinkScale),
                                               engine::CallFunc::create([this] {
                                                   // Cleared before the check, so that a close refused
                                                   // because pictures are still loading can be tried
                                                   // again.
                                                   closing = false;
                                                   if (!finDlCheck()) {
                                                       engine::messageBox(kWaitMessage, "");
                                                       return;
                                                   }
                                                   AudioEngine::getInstance()->playEffectWithName(kEffectClose);
                                                   close();
                                               })));
}

void AnnouncementLayer::close() {
    // The opener's answer and the removal may drop the last reference.
    engine::RefPtr<AnnouncementLayer> keep(this);
    // Taken out of the member before the call, so a close reached again from inside the callback
    // finds nothing to answer. The explicit null is needed because a moved-from std::function has
    // no specified content.
    AnnouncementCallback callback = std::move(announcementCallback);
    announcementCallback = nullptr;
    // The empty dictionary marks a plain close; the recommended apps link answers with "id" and
    // "type" instead.
    if (callback) callback(engine::ValueDict{});
    removeFromParent();
}

// --- the links

int AnnouncementLayer::seriesIdOfLink(const std::string& link) {
    // The marker of the app's own link; a page address may hold the bare
    // path before it.
    size_t at = link.find(linkPrefix() + kSeriesMarker);
    // Steps over the scheme, so that in both searches the position is the start of the marker
    // itself.
    if (at != std::string::npos) at += linkPrefix().size();
    if (at == std::string::npos) at = link.find(kSeriesMarker);
    if (at == std::string::npos) return 0;
    long long id = 0;
    for (size_t i = at + sizeof kSeriesMarker - 1; i < link.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(link[i]))) break;
        id = id * 10 + (link[i] - '0');
        // Checked after every digit, so the long long cannot overflow however many follow:
        // 2147483647 is accepted, 2147483648 gives 0.
        if (id > 0x7fffffff) return 0;
    }
    return static_cast<int>(id);
}

bool AnnouncementLayer::isSafePrizeDigest(const std::string& digest) {
    // all_of is true for an empty range, so the empty digest needs its own refusal.
    if (digest.empty()) return false;
    return std::all_of(digest.begin(), digest.end(), [](char ch) {
        // The cast is required: isalnum is undefined for negative char values, which bytes beyond
        // ASCII can be.
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_';
    });
}

// Works in stages: a prize with an acceptable digest goes to its own gate and ends there;
// otherwise the tap is reported, the slide's values are stored, the kind of link is chosen and
// acted on.
void AnnouncementLayer::onItemSprite(TPImageSprite* picture) {
    if (!picture) return;
    const JsonObject A = picture->getBookInfo();
    const std::string url = A["url"].asString();
    const int bookId = A["book_id"].asInt();
    movieAd = A["movie_ad"].asObject();
    videoUrl = A["video_url"].asString();

    const std::string digest = A["prize_digest"].asString();
    if (A["is_prize"].asBool() && !digest.empty()) {
        if (isSafePrizeDigest(digest)) {
            // The digest travels inside the closure and not in a member, so this answer does not
            // depend on the last-tap fields.
            addGate([this, digest](bool passed, CheckLayer* gate) { prizeChecking(passed, gate, digest); });
            return;
        }
        // A refused digest does not end the tap; the slide goes on as an ordinary announcement.
        engine::debugLog(kLogTag, "prize digest of announcement %d refused", A["id"].asInt());
    }

    sendImpression(announcementTapImpression(A["id"].asInt()));
    if (url.size() <= kShortestLink && A["movie_ad"].isNull()) return;

    announcementId = A["id"].asInt();
    // The address to open can differ from "url". The series and book tests below still look at
    // "url", while the recommended apps and outside pages go by linkUrl.
    linkUrl = A["platform_judge"].asBool() ? A["android_url"].asString() : url;

    DataManager* data = DataManager::getInstance();
    data->setIntData("dataMovieBookId", bookId);
    data->setIntData("dataMovieBannerId", movieAd["id"].asInt());
    data->setStringData("dataMovieBannerUrl", movieAd["banner"].asString());
    data->setStringData("dataMovieAdUrl", movieAd["android_url"].asString());
    data->setBoolData("dataMovieActive", movieAd["active"].asBool());

    tappedPicture = picture;
    tappedBookId = bookId;
    const std::string P = linkPrefix();
    // The kind is decided here, once: the gate's answer acts on it.
    if (linkUrl == P + kRecommendedAppsLink) {
        tappedKind = LinkKind::RecommendedApps;
    } else if (url.find(P + kSeriesMarker) != std::string::npos) {
        tappedKind = LinkKind::Series;
        // The kind was found in "url", but the id comes from linkUrl when that holds the marker
        // too.
        tappedSeriesId = seriesIdOfLink(linkUrl.find(P + kSeriesMarker) != std::string::npos ? linkUrl : url);
    } else if (url.find(P + kBookMarker) != std::string::npos) {
        tappedKind = LinkKind::Book;
    } else if (!linkUrl.empty()) {
        tappedKind = LinkKind::Outside;
    } else {
        tappedKind = LinkKind::None;
    }

    switch (tappedKind) {
    case LinkKind::RecommendedApps: {
        engine::RefPtr<AnnouncementLayer> keep(this);
        AnnouncementCallback callback = std::move(announcementCallback);
        announcementCallback = nullptr;
        // Answers the opener with id 0 and type 0 and then leaves, without the wait for pictures
        // that the close button imposes.
        if (callback) callback(engine::ValueDict{{"id", engine::GenericValue(0)}, {"type", engine::GenericValue(0)}});
        removeFromParent();
        return;
    }
    case LinkKind::Series:
    case LinkKind::Outside:
        addGate([this](bool passed, CheckLayer*) { closeChecking(passed); });
        return;
    case LinkKind::Book:
        // A book goes straight to its video, with no gate; without a video address the tap ends
        // here.
        if (!videoUrl.empty()) videoSteps();
        return;
    case LinkKind::None:
        return;
    }
}

void AnnouncementLayer::addGate(const std::function<void(bool passed, CheckLayer* gate)>& answer) {
    // One gate at a time: while one is up, a further request is dropped and the first keeps its
    // answer.
    if (getChildByTag(kGateTag)) return;
    auto* gate = new CheckLayer();
    // A gate that fails to initialise was never added, so its only reference is released here. On
    // success autorelease gives that reference up and the layer's child list holds the gate.
    if (!gate->init(answer)) {
        gate->release();
        return;
    }
    gate->autorelease();
    addChild(gate, kGateZ, kGateTag);
}

void AnnouncementLayer::removeGate() {
    if (engine::Node* gate = getChildByTag(kGateTag)) removeChild(gate, true);
}

void AnnouncementLayer::closeChecking(bool passed) {
    if (!passed) return;
    // A click is counted once the gate is passed, whereas the tap itself was already reported in
    // onItemSprite.
    click(announcementId);
    removeGate();
    switch (tappedKind) {
    case LinkKind::Series:
        requestSeries(tappedSeriesId);
        return;
    case LinkKind::Outside:
        // Judges the very string that is handed to the browser. A refused link is logged and opens
        // nothing.
        if (isOpenableWebLink(linkUrl)) {
            NativeManager::openBrowser(linkUrl.c_str());
        } else {
            engine::debugLog(kLogTag, "link of announcement %d is no web address; not opened", announcementId);
        }
        return;
    default:
        if (!movieAd.empty() && !videoUrl.empty()) videoSteps();
        return;
    }
}

void AnnouncementLayer::prizeChecking(bool passed, CheckLayer* gate, const std::string& digest) {
    if (!passed) return;
    if (gate) gate->removeFromParent();
    // The digest passed isSafePrizeDigest before the gate was shown, so it joins the path without
    // escaping.
    const std::string url = buildSettings().apiOrigin + "/prizes/" + digest;
    engine::Node* page =
        testTargets().prizePage ? testTargets().prizePage(url) : parents_screens::createPrizeWeb(url);
    if (page) addChild(page, kPrizePageZ);
}

// --- a series' video list

void AnnouncementLayer::requestSeries(int seriesId) {
    // Remembered so that requestDidFinished can tell the answer for the latest series from an
    // earlier one.
    requestedSeriesId = seriesId;
    auto* request = new SeriesBooksRequest(seriesId);
    request->setDelegate(this);
    request->setTag(kSeriesBooksTag);
    request->startRequest();
    request->release();
    NativeManager::showLoading();
    // Tells the destructor to take the indicator down if the layer goes before the answer comes.
    loadingShown = true;
}

bool AnnouncementLayer::isVideoListOpen() const {
    if (!videoList) return false;
    const auto& children = getChildren();
    // Looks for the pointer among the children without following it, since a list that was closed
    // may already be destroyed.
    return std::find(children.begin(), children.end(), videoList) != children.end();
}

void AnnouncementLayer::requestDidFinished(BaseRequest* request, void*) {
    if (!request || request->getTag() != kSeriesBooksTag) return;
    // Comes before the checks below, so the indicator goes away even when the answer is outdated
    // or a list is already open.
    NativeManager::removeLoading();
    loadingShown = false;
    auto* books = dynamic_cast<SeriesBooksRequest*>(request);
    // Only the answer for the series asked last, and one list at a time.
    if (!books || books->getSeriesId() != requestedSeriesId || isVideoListOpen()) return;
    engine::Node* list = testTargets().videoList ? testTargets().videoList(requestedSeriesId, true)
                                                 : parents_screens::createParentVideoList(requestedSeriesId, true);
    if (!list) return;
    addChild(list, kVideoListZ);
    videoList = list;
}

void AnnouncementLayer::requestDidFailed(BaseRequest* request, void*) {
    if (!request || request->getTag() != kSeriesBooksTag) return;
    NativeManager::removeLoading();
    loadingShown = false;
}

// --- a book's video

void AnnouncementLayer::videoSteps() {
    // Copies the slide's values now, because another tap may overwrite the fields before the
    // download ends. A stored video plays at once, a queued one just waits, and anything else is
    // fetched.
    PendingVideo video;
    video.url = videoUrl;
    video.bookId = tappedBookId;
    video.bannerId = movieAd["id"].asInt();
    video.bannerUrl = movieAd["banner"].asString();
    video.adUrl = movieAd["android_url"].asString();
    video.adActive = movieAd["active"].asBool();
    video.picture = tappedPicture;

    DownloadManager* queue = DownloadManager::getInstance();
    if (queue->isUrlDownloaded(videoUrl, othersFolder())) {
        playPending(video);
        return;
    }
    if (queue->isUrlInDownloadQueue(videoUrl)) {
        queue->startCheckTasks();
    } else {
        // Whatever lies under this name did not count as downloaded, so it is cleared before the
        // new download.
        DownloadManager::removeStoredFile(othersFolder() + DownloadManager::urlMd5String(videoUrl));
        queue->startCheckTasks();
        queue->downloadFile(videoUrl, othersFolder());
    }
    // The first slide that asked for a video keeps it.
    if (!pendingFor(videoUrl)) pendingVideos.push_back(video);
}

AnnouncementLayer::PendingVideo* AnnouncementLayer::pendingFor(const std::string& url) {
    // Compares the names the files are stored under, so addresses that share a file count as one
    // video. The result points into the vector and is invalid once an entry is added or erased.
    const std::string name = DownloadManager::urlMd5String(url);
    for (PendingVideo& video : pendingVideos) {
        if (DownloadManager::urlMd5String(video.url) == name) return &video;
    }
    return nullptr;
}

void AnnouncementLayer::dropPending(const std::string& url) {
    const std::string name = DownloadManager::urlMd5String(url);
    std::erase_if(pendingVideos, [&](const PendingVideo& v) { return DownloadManager::urlMd5String(v.url) == name; });
}

void AnnouncementLayer::playPending(const PendingVideo& video) {
    // Its own slide's values, whatever was tapped since.
    DataManager* data = DataManager::getInstance();
    data->setIntData("dataMovieBookId", video.bookId);
    data->setIntData("dataMovieBannerId", video.bannerId);
    data->setStringData("dataMovieBannerUrl", video.bannerUrl);
    data->setStringData("dataMovieAdUrl", video.adUrl);
    data->setBoolData("dataMovieActive", video.adActive);
    // playVideo reads its address from videoUrl, so the member is lent to this video and then
    // restored; the last tap's state stays as it was.
    const std::string tapped = videoUrl;
    videoUrl = video.url;
    playVideo();
    videoUrl = tapped;
}

// Needs videoUrl to name a stored file and the "dataMovie" values to be set already, which
// playPending does just before.
void AnnouncementLayer::playVideo() {
    AudioEngine::getInstance()->stopBackgroundMusic();
    const std::string path = othersFolder() + DownloadManager::urlMd5String(videoUrl);
    DataManager* data = DataManager::getInstance();
    const std::string bookId = std::to_string(data->getIntData("dataMovieBookId", 0));
    data->setBoolData("dataFavorite", false);
    data->setBoolData("dataAnnouncement", true);
    engine::Scene* player = VideoPlayLayer::scene(path, bookId, linkPrefix() + kAnnounceSource, false);
    // Pushed, not replaced: the scene with the slides stays underneath and returns when the player
    // is popped.
    engine::Director::getInstance()->pushScene(engine::TransitionFade::create(kPlayerFadeSeconds, player));
}

void AnnouncementLayer::downloadFileWithProgress(DownloadInfo info) {
    if (info.empty()) return;
    const std::string url = info["URL"].asString();
    if (isPictureOrMusic(url)) return;
    PendingVideo* video = pendingFor(url);
    if (!video || !video->picture) return;
    const double current = std::atof(info["CURRENT"].asString().c_str());
    const double total = std::atof(info["TOTAL"].asString().c_str());
    // 512 of 2048 gives 25. A missing or unreadable number reads as 0 and gives 0 percent instead
    // of a division by zero.
    float percent = current != 0 && total != 0 ? static_cast<float>(current / total * 100) : 0;
    if (percent >= 100) percent = 0;
    TPImageSprite::setProgressBarToAnnouncement(url, percent, video->picture);
}

void AnnouncementLayer::downloadFileDidComplete(DownloadInfo info) {
    if (info.empty()) return;
    const std::string url = info["URL"].asString();
    if (isPictureOrMusic(url)) return;
    PendingVideo* found = pendingFor(url);
    if (!found) return;
    // A copy, because dropPending erases the element that found points to. Dropping it before
    // playing also means a repeated completion finds nothing.
    const PendingVideo video = *found;
    dropPending(url);
    if (video.picture) TPImageSprite::removeProgressBarFromAnnouncement(url, video.picture);
    // A player already up or coming in keeps the screen: a second one over it
    // would be left without a video when the host's player closes. The video
    // stays stored for a tap.
    if (VideoPlayLayer::runningPlayer()) return;
    // Asks for the file itself, so a completion that left nothing stored does not open the player.
    if (DownloadManager::getInstance()->isUrlDownloaded(video.url, othersFolder())) playPending(video);
}

void AnnouncementLayer::downloadFileDidFailure(DownloadInfo info) {
    if (info.empty()) return;
    const std::string url = info["URL"].asString();
    // With "retry" set, another attempt follows, so the entry and its progress bar stay.
    if (!pendingFor(url) || info["retry"].asBool()) return;
    // A failure for good empties the whole queue: no video of ours goes on.
    DownloadManager::getInstance()->removeAllQues();
    // The bars go first, since clearing the list would lose the pictures they sit on.
    for (const PendingVideo& video : pendingVideos) {
        if (video.picture) TPImageSprite::removeProgressBarFromAnnouncement(video.url, video.picture);
    }
    pendingVideos.clear();
}

void AnnouncementLayer::downloadListenerRegained() { settleStoredOrLost(); }

void AnnouncementLayer::settleStoredOrLost() {
    DownloadManager* queue = DownloadManager::getInstance();
    // Walks a copy, because dropPending changes the member during the loop.
    const std::vector<PendingVideo> videos = pendingVideos;
    bool played = false;
    for (const PendingVideo& video : videos) {
        const bool stored = queue->isUrlDownloaded(video.url, othersFolder());
        // Still on its way: the entry stays for the usual callbacks. One that is neither stored
        // nor queued is lost and is dropped below along with its bar.
        if (!stored && queue->isUrlInDownloadQueue(video.url)) continue;
        dropPending(video.url);
        if (video.picture) TPImageSprite::removeProgressBarFromAnnouncement(video.url, video.picture);
        // One video at most, and only while the slides are on the running scene.
        if (stored && !played && isRunning()) {
            // With two stored videos the first one plays; the second merely leaves the list, and
            // its file remains for a later tap.
            played = true;
            playPending(video);
        }
    }
}
