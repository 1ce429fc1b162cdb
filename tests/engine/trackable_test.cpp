#include "engine/base/trackable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A listener interface without a virtual destructor, as request delegates are.
class Listener : public engine::Trackable {
public:
    virtual void hear() {}
};

class Base {
public:
    virtual ~Base() = default;
    int padding = 0;
};

// The interface sits after another base, so its address differs from the object's.
class Screen : public Base, public Listener {
public:
    void hear() override { ++heard; }
    int heard = 0;
};

TEST(WeakLink, ReadsNullOnceTheObjectIsGone) {
    auto screen = std::make_unique<Screen>();
    engine::WeakLink<Listener> link(screen.get());
    engine::WeakLink<Listener> copy = link;
    ASSERT_EQ(link.get(), static_cast<Listener*>(screen.get()));
    link->hear();
    EXPECT_EQ(screen->heard, 1);

    screen.reset();
    EXPECT_EQ(link.get(), nullptr);
    EXPECT_FALSE(copy);
    EXPECT_FALSE(engine::WeakLink<Listener>(nullptr));
}

TEST(WeakLink, ACopiedObjectHasHandlesOfItsOwn) {
    Screen original;
    engine::WeakLink<Listener> toOriginal(&original);
    {
        Screen copy = original;
        engine::WeakLink<Listener> toCopy(&copy);
        EXPECT_EQ(toCopy.get(), static_cast<Listener*>(&copy));
    }
    EXPECT_EQ(toOriginal.get(), static_cast<Listener*>(&original));
}

}  // namespace
