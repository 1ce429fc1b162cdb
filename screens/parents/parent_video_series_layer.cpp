/*
 * Shows the cached series on a carousel and, after a tap, opens the video list of the chosen
 * series on top. An online tap stores the series id and sends a request; the list opens only when
 * an answer with that same id arrives. Offline there is no request and the list opens at once. The
 * close button, the back button and the back key all go through leave(), whose flag stops both
 * further taps and late answers while the screen is still sliding away.
 */
#include "screens/parents/parent_video_series_layer.h"

#include "app/native_manager.h"
#include "engine/network/http_client.h"
#include "net/download_manager.h"
#include "net/records/category_type.h"
#include "net/series_books_request.h"
#include "screens/parents/parent_video_list_layer.h"
#include "services/audio_engine.h"
#include "services/data_manager.h"
#include "widgets/tap_test.h"

namespace {

const char kOfflineCountKey[] = "dataOfflineCount";
const char kSeriesLabel[] = "parents_series_";

}  // namespace

ParentVideoSeriesLayer* ParentVideoSeriesLayer::create() { return engine::createAutoreleased<ParentVideoSeriesLayer>(&ParentVideoSeriesLayer::init); }

// Covers the case where the chooser is destroyed without leave(), for example when the whole menu
// is removed with its children.
ParentVideoSeriesLayer::~ParentVideoSeriesLayer() { removeLoading(); }

bool ParentVideoSeriesLayer::init() {
    ParentsFrameStyle style;
    style.headerZ = 1000;
    style.titleFrame = kTitleFrame;
    style.titleZ = 1000;
    style.closeZ = 10000;
    style.backZ = 10000;
    if (!initFrame(style)) return false;
    showSeries();
    return true;
}

void ParentVideoSeriesLayer::showSeries() {
    seriesList = SeriesCarousel::cachedSeries(CATEGORY_TYPE_PARENTS_VIDEOS);
    if (seriesList.empty()) {
        SeriesCarousel::showNoSeriesMessage();
        return;
    }
    // A repeated call replaces the carousel; without the removal the old one would stay underneath
    // as a second child.
    if (carousel) carousel->removeFromParent();
    carousel = SeriesCarousel::create(seriesList, getContentSize(),
                                      [this](engine::Ref* sender, engine::Widget::TouchEventType type) {
                                          onSeriesButton(sender, type);
                                      });
    if (carousel) addChild(carousel.get(), kCarouselZ);
}

void ParentVideoSeriesLayer::onSeriesButton(engine::Ref* sender, engine::Widget::TouchEventType type) {
    if (type != engine::Widget::TouchEventType::ENDED) return;
    auto* button = dynamic_cast<engine::Widget*>(sender);
    if (!button || !isTap(button) || leaving) return;
    selectedSeriesId = button->getTag();
    trackClick(kSeriesLabel + std::to_string(selectedSeriesId));

    DataManager* data = DataManager::getInstance();
    if (DownloadManager::getInstance()->isOffline()) {
        // Counts offline choices in a row: two offline taps after an online one store 2, and the
        // next online tap sets the value back to 0.
        data->setIntData(kOfflineCountKey, data->getIntData(kOfflineCountKey, 0) + 1);
        openList();
        return;
    }
    data->setIntData(kOfflineCountKey, 0);
    auto* request = new SeriesBooksRequest(selectedSeriesId);
    request->setDelegate(this);
    request->setTag(kRequestTag);
    request->startRequest();
    // Gives up the reference that came with new; the pointer must not be used after this.
    request->release();
    loading.show();
}

void ParentVideoSeriesLayer::requestDidFinished(BaseRequest* request, void*) {
    removeLoading();
    auto* books = dynamic_cast<SeriesBooksRequest*>(request);
    // Two taps on series 7 send two requests, and both answers carry the selected id. The
    // getOpenList() test is what keeps the second answer from stacking another list.
    if (!books || leaving || books->getSeriesId() != selectedSeriesId || getOpenList()) return;
    openList();
}

void ParentVideoSeriesLayer::requestDidFailed(BaseRequest*, void*) { removeLoading(); }

ParentVideoListLayer* ParentVideoSeriesLayer::getOpenList() const {
    for (engine::Node* child : getChildren())
        if (auto* list = dynamic_cast<ParentVideoListLayer*>(child)) return list;
    return nullptr;
}

void ParentVideoSeriesLayer::openList() {
    if (ParentVideoListLayer* list = ParentVideoListLayer::create(selectedSeriesId, false))
        addChild(list, ParentVideoListLayer::kOpenedZ);
}

void ParentVideoSeriesLayer::removeLoading() { loading.remove(); }

void ParentVideoSeriesLayer::leave() {
    leaving = true;
    removeLoading();
}

void ParentVideoSeriesLayer::onClosePressed() {
    AudioEngine::getInstance()->playEffectWithName(kEffectClose);
    // Runs before leave(): a dropped request may bring no answer, so leave() takes the busy
    // indicator down itself.
    engine::network::HttpClient::destroyInstance();
    leave();
}

void ParentVideoSeriesLayer::onBackPressed() { leave(); }

// The key has no press feedback, so leaving is set right before the slide starts.
void ParentVideoSeriesLayer::onBackKey() {
    leave();
    ParentsFrame::onBackKey();
}
