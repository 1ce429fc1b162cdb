/*
 * Keeps a list of slots, one per started transfer, pairing a copy of the request with the callback
 * that wants its result. The answering calls pick a slot and go through deliver, which turns the
 * scripted answer into an HttpResult; a responder, if set, takes the same path from within start.
 * One mutex guards the slots and the responder, and it is released while a responder or callback
 * runs.
 */
#include "engine/network/scripted_transport.h"

namespace engine::network {

void ScriptedTransport::start(HttpTransfer transfer, Done done) {
    Entry entry;
    entry.id = transfer.id;
    entry.url = std::move(transfer.url);
    entry.method = transfer.method;
    entry.body.assign(transfer.body.begin(), transfer.body.end());
    entry.headers = std::move(transfer.headers);
    entry.tag = std::move(transfer.tag);
    entry.timeLimitMs = transfer.timeLimitMs;
    entry.maxBytes = transfer.maxBytes;

    std::unique_lock lock(mutex_);
    // The slot gets a copy, because the responder is handed this entry after the lock is gone.
    slots_.push_back({entry, std::move(done)});
    if (!responder_) return;
    // Copied under the lock, so that setResponder can replace the member while this one runs.
    Responder responder = responder_;
    lock.unlock();
    std::optional<Answer> answer = responder(entry);
    if (!answer) return;
    lock.lock();
    // Looked up again by id, since the list may have grown or been cleared while unlocked; the
    // search starts at the newest end.
    for (size_t i = slots_.size(); i-- > 0;) {
        if (slots_[i].entry.id == entry.id) {
            deliver(i, *answer, lock);
            break;
        }
    }
}

void ScriptedTransport::cancel(uint64_t id) {
    std::lock_guard lock(mutex_);
    for (Slot& slot : slots_) {
        // An answered entry keeps its state: its callback has already been moved out by deliver
        // and can no longer be stopped here.
        if (slot.entry.id == id && slot.entry.state == State::Pending) {
            slot.entry.state = State::Cancelled;
            slot.done = nullptr;
        }
    }
}

std::vector<ScriptedTransport::Entry> ScriptedTransport::requests() const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (const Slot& slot : slots_) out.push_back(slot.entry);
    return out;
}

size_t ScriptedTransport::requestCount() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

std::vector<ScriptedTransport::Entry> ScriptedTransport::pending() const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    for (const Slot& slot : slots_) {
        if (slot.entry.state == State::Pending) out.push_back(slot.entry);
    }
    return out;
}

std::optional<ScriptedTransport::Entry> ScriptedTransport::findPending(const std::string& urlPart) const {
    std::lock_guard lock(mutex_);
    for (const Slot& slot : slots_) {
        if (slot.entry.state == State::Pending && slot.entry.url.find(urlPart) != std::string::npos) {
            return slot.entry;
        }
    }
    return std::nullopt;
}

// Expects the mutex held and returns with it held; slots may have changed in between, so indexes
// and references taken before the call may be stale.
bool ScriptedTransport::deliver(size_t index, const Answer& answer, std::unique_lock<std::mutex>& lock) {
    if (index >= slots_.size() || slots_[index].entry.state != State::Pending) return false;
    // Marked before unlocking, so that a second answer or a cancel arriving during the callback
    // finds nothing pending.
    slots_[index].entry.state = State::Answered;
    Done done = std::move(slots_[index].done);
    slots_[index].done = nullptr;

    HttpResult result;
    result.code = answer.status;
    if (answer.failure) {
        result.succeed = false;
        result.error = *answer.failure;
    } else {
        result.succeed = true;
        result.data.assign(answer.body.begin(), answer.body.end());
        // Status 200 with the header "A: b" becomes "HTTP/1.1 200\r\nA: b\r\n\r\n"; headerValue
        // skips the status line for want of a colon.
        std::string header = "HTTP/1.1 " + std::to_string(answer.status) + "\r\n";
        for (const std::string& h : answer.headers) header += h + "\r\n";
        header += "\r\n";
        result.header.assign(header.begin(), header.end());
    }
    // The callback may send or cancel another request, which takes this same mutex and would
    // otherwise deadlock.
    lock.unlock();
    if (done) done(std::move(result));
    lock.lock();
    return true;
}

bool ScriptedTransport::answer(size_t index, const Answer& answer) {
    std::unique_lock lock(mutex_);
    return deliver(index, answer, lock);
}

bool ScriptedTransport::answerId(uint64_t id, const Answer& answer) {
    std::unique_lock lock(mutex_);
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].entry.id == id) return deliver(i, answer, lock);
    }
    return false;
}

bool ScriptedTransport::answerFirst(const std::string& urlPart, const Answer& answer) {
    std::unique_lock lock(mutex_);
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].entry.state == State::Pending && slots_[i].entry.url.find(urlPart) != std::string::npos) {
            return deliver(i, answer, lock);
        }
    }
    return false;
}

size_t ScriptedTransport::answerAll(const Answer& answer) {
    std::unique_lock lock(mutex_);
    size_t count = 0;
    // The size is read again each round, so requests added by a callback are answered in this pass
    // too.
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (deliver(i, answer, lock)) ++count;
    }
    return count;
}

void ScriptedTransport::setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void ScriptedTransport::clear() {
    std::lock_guard lock(mutex_);
    slots_.clear();
}

}  // namespace engine::network
