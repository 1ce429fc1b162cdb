#include "screens/children/book_shelf_layer.h"

#include "engine/base/ref.h"

BookShelfLayer* BookShelfLayer::create(int seriesId, const ScrollCallback& onScroll) {
    return engine::createAutoreleased<BookShelfLayer, int, const ScrollCallback&>(&BookShelfLayer::initBookShelfLayer,
                                                                                 seriesId, onScroll);
}

bool BookShelfLayer::initBookShelfLayer(int id, const ScrollCallback& onScroll) {
    if (!init()) return false;
    seriesId = id;
    scrollCallback = onScroll;
    return true;
}

bool BookShelfLayer::canClose() const { return true; }
