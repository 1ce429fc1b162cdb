#pragma once
// The shelf of one series, or of the favourites (series id -1).
#include "engine/scene/layer.h"
#include "screens/children/screen_factories.h"

class BookShelfLayer : public engine::Layer {
public:
    static constexpr int kFavouritesSeriesId = -1;

    // Initialised and autoreleased; null when it cannot be set up.
    static BookShelfLayer* create(int seriesId, const ScrollCallback& onScroll);
    const char* kindName() const override { return "BookShelfLayer"; }

    virtual bool initBookShelfLayer(int seriesId, const ScrollCallback& onScroll);
    // False while thumbnails of the shelf are still loading.
    bool canClose() const;
    int getSeriesId() const { return seriesId; }

private:
    int seriesId = 0;
    ScrollCallback scrollCallback;
};
