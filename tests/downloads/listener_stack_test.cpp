// The queue's listener place as a stack: a screen opened over another takes
// the place, and when it goes the one below hears its downloads again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/download_manager.h"
#include "tests/downloads/download_fixture.h"

namespace downloads_test {
namespace {

// How a listener leaves the place.
enum class Leave {
    ClearsThePlace,  // if (delegate == this) delegate = nullptr;
    IsRemoved,       // removeDelegate(this)
    IsDestroyed,     // without doing either
};

std::string name(Leave how) {
    switch (how) {
        case Leave::ClearsThePlace: return "ClearsThePlace";
        case Leave::IsRemoved: return "IsRemoved";
        case Leave::IsDestroyed: return "IsDestroyed";
    }
    return "";
}

void leave(Leave how, std::unique_ptr<Listener>& who) {
    DownloadManager* manager = DownloadManager::getInstance();
    switch (how) {
        case Leave::ClearsThePlace:
            if (manager->delegate == who.get()) manager->delegate = nullptr;
            break;
        case Leave::IsRemoved: manager->removeDelegate(who.get()); break;
        case Leave::IsDestroyed: who.reset(); break;
    }
}

class ListenerStackTest : public DownloadTest {
protected:
    // The fixture's `listener` at the bottom, then each of `above` in order.
    DownloadManager* stack(const std::vector<Listener*>& above) {
        DownloadManager* manager = queue();
        for (Listener* l : above) manager->delegate = l;
        return manager;
    }
    static size_t regains(const Listener& l) { return l.count(Report::Regained, ""); }
    std::string held(const std::string& file) {
        serveHeld("/held/" + file, file);
        return server.url("/held/" + file);
    }
};

class UpperListenerLeaves : public ListenerStackTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(UpperListenerLeaves, TheOneBelowGetsThePlaceBackOnceAndHearsTheRest) {
    const std::string url = held("a.mp4");
    auto upper = std::make_unique<Listener>();
    DownloadManager* manager = stack({upper.get()});
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(stepUntil([&] { return upper->count(Report::Progress, url) > 0; }));
    EXPECT_TRUE(listener.reports.empty());
    EXPECT_EQ(regains(*upper), 0u);

    leave(GetParam(), upper);
    EXPECT_TRUE(manager->delegate == &listener);
    const size_t heardByUpper = upper ? upper->reports.size() : 0;
    // Not inside the removal (it may be a destructor): on the next frame.
    EXPECT_EQ(regains(listener), 0u);
    step();
    EXPECT_EQ(regains(listener), 1u);

    gates.open("/held/a.mp4");
    ASSERT_TRUE(completes(url));
    EXPECT_EQ(listener.reports.front().kind, Report::Regained);
    EXPECT_EQ(regains(listener), 1u);
    if (upper) {
        EXPECT_EQ(upper->reports.size(), heardByUpper);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, UpperListenerLeaves,
                         ::testing::Values(Leave::ClearsThePlace, Leave::IsRemoved, Leave::IsDestroyed),
                         [](const auto& info) { return name(info.param); });

TEST_F(ListenerStackTest, AListenerLeavingFromTheMiddleChangesNothingForTheTop) {
    for (Leave how : {Leave::IsRemoved, Leave::IsDestroyed}) {
        SCOPED_TRACE(name(how));
        listener.reports.clear();
        const std::string url = held("m" + name(how) + ".mp4");
        auto middle = std::make_unique<Listener>();
        auto top = std::make_unique<Listener>();
        DownloadManager* manager = stack({middle.get(), top.get()});
        // The usual leaving words of a listener that does not hold the place
        // leave everything as it is.
        if (manager->delegate == middle.get()) manager->delegate = nullptr;
        EXPECT_EQ(manager->delegate.listeners().size(), 3u);

        leave(how, middle);
        ASSERT_TRUE(manager->downloadFile(url, others));
        gates.open("/held/m" + name(how) + ".mp4");
        ASSERT_TRUE(stepUntil([&] { return top->count(Report::Complete, url) > 0; }));
        EXPECT_EQ(regains(*top), 0u);
        EXPECT_TRUE(listener.reports.empty());
        if (middle) {
            EXPECT_TRUE(middle->reports.empty());
        }

        // With the middle gone, the top's leaving hands the place to the bottom.
        leave(Leave::ClearsThePlace, top);
        step();
        EXPECT_EQ(regains(listener), 1u);
        if (middle) {
            EXPECT_EQ(regains(*middle), 0u);
        }
    }
}

TEST_F(ListenerStackTest, RegisteringAgainMovesAListenerToTheTopWithoutARegain) {
    const std::string url = held("again.mp4");
    auto upper = std::make_unique<Listener>();
    DownloadManager* manager = stack({upper.get()});
    manager->delegate = &listener;
    EXPECT_EQ(manager->delegate.listeners(), (std::vector<DownloadManagerDelegate*>{upper.get(), &listener}));
    ASSERT_TRUE(manager->downloadFile(url, others));
    ASSERT_TRUE(stepUntil([&] { return listener.count(Report::Progress, url) > 0; }));
    EXPECT_EQ(regains(listener), 0u);
    EXPECT_TRUE(upper->reports.empty());

    manager->delegate = nullptr;
    gates.open("/held/again.mp4");
    ASSERT_TRUE(stepUntil([&] { return upper->count(Report::Complete, url) > 0; }));
    EXPECT_EQ(upper->reports.front().kind, Report::Regained);
    EXPECT_EQ(regains(*upper), 1u);
}

TEST_F(ListenerStackTest, SeveralLeavingAtOnceGiveTheOneBelowOneRegain) {
    auto a = std::make_unique<Listener>(), b = std::make_unique<Listener>();
    DownloadManager* manager = stack({a.get(), b.get()});
    // Also while the queue's checks pause (a pushed video scene).
    manager->pause();
    manager->removeDelegate(b.get());
    a.reset();
    step(3);
    EXPECT_EQ(regains(listener), 1u);
    EXPECT_TRUE(manager->delegate == &listener);
    manager->resume();

    // A listener that leaves in its own regain hands the place on at once.
    auto c = std::make_unique<Listener>(), d = std::make_unique<Listener>();
    manager->delegate = c.get();
    manager->delegate = d.get();
    c->onReport = [&](const Report& r) {
        if (r.kind == Report::Regained) manager->delegate = nullptr;
    };
    d.reset();
    step();
    EXPECT_EQ(regains(*c), 1u);
    EXPECT_EQ(regains(listener), 2u);
    EXPECT_TRUE(manager->delegate == &listener);
}

TEST_F(ListenerStackTest, ATopThatLeavesDuringACheckHandsTheRestOfItOn) {
    const std::string first = held("first.mp4"), second = held("second.mp4");
    auto upper = std::make_unique<Listener>();
    DownloadManager* manager = stack({upper.get()});
    upper->onReport = [&](const Report& r) {
        if (r.kind == Report::Progress) manager->delegate = nullptr;
    };
    ASSERT_TRUE(manager->downloadFile(first, others));
    ASSERT_TRUE(manager->downloadFile(second, others));
    ASSERT_TRUE(stepUntil([&] { return !upper->reports.empty(); }));

    ASSERT_EQ(upper->reports.size(), 1u);
    EXPECT_EQ(upper->reports[0].url, first);
    // The same check: the one below is told first, then hears the next report.
    ASSERT_EQ(listener.reports.size(), 2u);
    EXPECT_EQ(listener.reports[0].kind, Report::Regained);
    EXPECT_EQ(listener.reports[1].kind, Report::Progress);
    EXPECT_EQ(listener.reports[1].url, second);
    EXPECT_EQ(listener.reports[1].frame, upper->reports[0].frame);
    step(2);
    EXPECT_EQ(regains(listener), 1u);
}

}  // namespace
}  // namespace downloads_test
