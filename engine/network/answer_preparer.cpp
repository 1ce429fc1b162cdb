/*
 * Judges finished answers against their request's rules, runs prepare hooks on one worker thread
 * and hands the answers on in the order they were pushed. push judges on the calling thread and
 * either delivers at once or queues the answer for run. mutex_ guards the queues and flags and is
 * released while a hook runs. Once stop has set stopped_, no further delivery starts.
 */
#include "engine/network/answer_preparer.h"

#include <exception>
#include <utility>

#include "engine/base/log.h"
#include "engine/network/http_response.h"

namespace engine::network {

namespace {

bool isRedirectStatus(long code) { return code >= 300 && code < 400; }

}  // namespace

void judgeAnswer(const AnswerRules& rules, HttpResult& result) {
    if (!result.succeed) return;
    // A limit of 0 or less means none, and a body of exactly maxBytes passes.
    if (rules.maxBytes > 0 && static_cast<long long>(result.data.size()) > rules.maxBytes) {
        result.succeed = false;
        result.error = answerTooLargeError(rules.maxBytes);
        result.data = {};
        return;
    }
    // Any 3xx code still present here becomes a failure, unless the caller asked to receive
    // redirects.
    if (!isRedirectStatus(result.code) || rules.redirectsToCaller) return;
    result.succeed = false;
    const std::string status = "HTTP " + std::to_string(result.code);
    if (rules.redirectsToFollow == 0) {
        result.error = status + " redirect not followed: a " + HttpRequest::typeName(rules.method) +
                       " request follows no redirects";
    } else {
        const std::string location = headerValue(result.header, "Location");
        result.error = status + " redirect not followed" +
                       (location.empty() ? std::string(": the answer names no place") : " to " + location);
    }
}

AnswerPreparer::AnswerPreparer(Deliver deliver) : deliver_(std::move(deliver)) {}

AnswerPreparer::~AnswerPreparer() { stop(); }

void AnswerPreparer::push(uint64_t id, HttpResult result, const AnswerRules& rules, HttpPrepareHook hook) {
    judgeAnswer(rules, result);
    if (!result.succeed) hook = nullptr;
    std::unique_lock lock(mutex_);
    if (stopped_) return;
    // The shortcut needs an empty queue and an idle worker, or this answer would overtake earlier
    // ones. deliver_ runs under the lock, here as in run.
    if (!hook && waiting_.empty() && !busy_) {
        deliver_(id, std::move(result), std::any());
        return;
    }
    waiting_.push_back(Item{id, std::move(result), std::move(hook)});
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    wake_.notify_one();
}

// Hands the value to the worker to destroy, sparing the calling thread that work when a worker
// exists.
void AnswerPreparer::dispose(std::any leftover) {
    if (!leftover.has_value()) return;
    std::unique_lock lock(mutex_);
    if (stopped_ || !worker_.joinable()) return;  // `leftover` goes here, after the lock
    leftovers_.push_back(std::move(leftover));
    wake_.notify_one();
}

void AnswerPreparer::stop() {
    // Declared outside the locked block so that the dropped items are destroyed without holding
    // the lock.
    std::deque<Item> dropped;
    std::deque<std::any> leftovers;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(waiting_);
        leftovers.swap(leftovers_);
    }
    wake_.notify_all();
    // A thread cannot join itself, hence the id test.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void AnswerPreparer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopped_ || !waiting_.empty() || !leftovers_.empty(); });
        if (stopped_) return;
        if (!leftovers_.empty()) {
            std::deque<std::any> leftovers;
            leftovers.swap(leftovers_);
            // Destroying the values may take long, so push and dispose are not kept waiting for
            // the lock.
            lock.unlock();
            leftovers.clear();
            lock.lock();
            continue;
        }
        Item item = std::move(waiting_.front());
        waiting_.pop_front();
        busy_ = true;  // answers arriving meanwhile queue up behind this one
        std::any prepared;
        if (item.hook) {
            lock.unlock();
            // A hook that throws leaves `prepared` empty; the answer is still delivered.
            try {
                prepared = item.hook(item.result.data);
            } catch (const std::exception& e) {
                debugLog("HttpClient", "an answer's prepare hook failed: %s", e.what());
            } catch (...) {
                debugLog("HttpClient", "an answer's prepare hook failed");
            }
            // Frees whatever the hook captured before the lock is taken again.
            item.hook = nullptr;
            lock.lock();
        }
        busy_ = false;
        if (stopped_) return;  // `prepared` goes with this thread's frame
        deliver_(item.id, std::move(item.result), std::move(prepared));
    }
}

}  // namespace engine::network
