#pragma once
// An in-process transport for screen tests: it records every request the
// client sends, in order, and answers any of them when the test says so.
// Answers still reach their completions on the main thread, on a later step,
// and the client judges them as it judges the real transport's: a body past
// the request's size limit fails, and so does a 3xx unless the request takes
// redirects as answers (this transport follows none itself).
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/network/http_transport.h"

namespace engine::network {

class ScriptedTransport : public HttpTransport {
public:
    enum class State { Pending, Answered, Cancelled };

    struct Entry {
        uint64_t id = 0;
        std::string url;
        HttpRequest::Type method = HttpRequest::Type::UNKNOWN;
        std::string body;
        std::vector<std::string> headers;
        std::string tag;
        long long timeLimitMs = 0;  // the limits the request was sent with
        long long maxBytes = 0;
        State state = State::Pending;
    };

    struct Answer {
        long status = 200;
        std::string body;
        std::vector<std::string> headers;  // "Name: value"
        // A failed transfer: succeed false, this text as the error, `status` as its code.
        std::optional<std::string> failure;

        static Answer ok(std::string body, long status = 200) { return {status, std::move(body), {}, {}}; }
        static Answer fail(std::string error, long status = 0) { return {status, {}, {}, std::move(error)}; }
    };

    // Asked for every new request; an answer given here is sent at once.
    using Responder = std::function<std::optional<Answer>(const Entry&)>;

    void start(HttpTransfer transfer, Done done) override;
    void cancel(uint64_t id) override;

    // Every request seen so far, in the order sent.
    std::vector<Entry> requests() const;
    size_t requestCount() const;
    std::vector<Entry> pending() const;
    // The first pending request whose URL contains `urlPart`.
    std::optional<Entry> findPending(const std::string& urlPart) const;

    // Answers one pending request (by index in requests() or by id); false
    // when there is no such request or it is no longer pending.
    bool answer(size_t index, const Answer& answer);
    bool answerId(uint64_t id, const Answer& answer);
    // Answers the first pending request whose URL contains `urlPart`.
    bool answerFirst(const std::string& urlPart, const Answer& answer);
    // Answers every pending request in order; returns how many.
    size_t answerAll(const Answer& answer);

    void setResponder(Responder responder);
    void clear();

private:
    struct Slot {
        Entry entry;
        Done done;
    };
    bool deliver(size_t index, const Answer& answer, std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    Responder responder_;
};

}  // namespace engine::network
