#pragma once
// Carries finished transfers on to the main thread in the order they ended,
// judging each against its request's rules and running its request's prepare
// hook on the way. Hooks run on one worker of the preparer's own: never on a
// transport's thread (a long hook would hold up every other transfer), never
// on the main thread (it would hold up the frame). An answer without a hook
// that finds nothing waiting ahead of it is passed on at once, on the thread
// that handed it in.
#include <any>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/network/http_request.h"
#include "engine/network/http_transport.h"

namespace engine::network {

// What the client holds a finished transfer to, read from its request when
// it was sent (the request itself never leaves the main thread).
struct AnswerRules {
    long long maxBytes = 0;  // 0: no limit
    bool redirectsToCaller = false;
    int redirectsToFollow = 0;
    HttpRequest::Type method = HttpRequest::Type::UNKNOWN;
};

// The same rules whatever the transport: a body past the limit, and a
// redirect left over for a request that does not take redirects as answers,
// are failures.
void judgeAnswer(const AnswerRules& rules, HttpResult& result);

class AnswerPreparer {
public:
    // Hands one answer on; called in the order the transfers ended, under the
    // preparer's lock, from whichever thread passes the answer on.
    using Deliver = std::function<void(uint64_t id, HttpResult result, std::any prepared)>;

    explicit AnswerPreparer(Deliver deliver);
    ~AnswerPreparer();
    AnswerPreparer(const AnswerPreparer&) = delete;
    AnswerPreparer& operator=(const AnswerPreparer&) = delete;

    // Any thread. The hook runs only when the judged transfer succeeded.
    void push(uint64_t id, HttpResult result, const AnswerRules& rules, HttpPrepareHook hook);

    // Lets go of what a hook made once its completion is done with it, on
    // the worker: freeing a large result (a parsed document) is work the
    // frame should not wait for either. Any thread.
    void dispose(std::any leftover);

    // Drops every answer still waiting, waits for a hook that is running and
    // passes nothing on from then on. Not from a hook.
    void stop();

private:
    struct Item {
        uint64_t id = 0;
        HttpResult result;
        HttpPrepareHook hook;
    };
    void run();

    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> waiting_;
    std::deque<std::any> leftovers_;
    bool busy_ = false;  // an item is out of the queue, its hook running
    bool stopped_ = false;
    std::thread worker_;  // started with the first hook
};

}  // namespace engine::network
