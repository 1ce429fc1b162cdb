#pragma once
// Weak handles for plain (not reference-counted) objects such as listener
// interfaces: a class inherits Trackable, and a WeakLink to it reads null once
// the object is destroyed. Main thread only, like the objects it tracks.
#include <memory>

namespace engine {

class Trackable {
public:
    Trackable() = default;
    // A copy is another object: it gets its own handles, not the original's.
    Trackable(const Trackable&) {}
    Trackable& operator=(const Trackable&) { return *this; }

    // Shared by the object and its weak links; false once the object is gone.
    std::shared_ptr<const bool> trackingFlag() const {
        if (!alive_) alive_ = std::make_shared<bool>(true);
        return alive_;
    }

protected:
    // Not virtual: the object is destroyed through its own type, and this
    // subobject's destructor still runs.
    ~Trackable() {
        if (alive_) *alive_ = false;
    }

private:
    mutable std::shared_ptr<bool> alive_;
};

template <typename T>
class WeakLink {
public:
    WeakLink() = default;
    WeakLink(T* p)  // NOLINT: implicit on purpose, like a plain pointer
        : alive_(p ? static_cast<const Trackable*>(p)->trackingFlag() : nullptr), p_(p) {}

    T* get() const { return alive_ && *alive_ ? p_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        alive_.reset();
        p_ = nullptr;
    }

private:
    std::shared_ptr<const bool> alive_;
    T* p_ = nullptr;
};

}  // namespace engine
