#pragma once
// Owning and weak pointers over intrusive reference counting.
#include <memory>
#include <utility>

#include "engine/base/ref.h"

namespace engine {

template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }  // NOLINT: implicit on purpose
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() { if (p_) p_->release(); }

    RefPtr& operator=(RefPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    void reset(T* p = nullptr) { *this = RefPtr(p); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.p_ == b.p_; }
    friend bool operator==(const RefPtr& a, const T* b) { return a.p_ == b; }

private:
    T* p_ = nullptr;
};

// A reference that does not keep the object alive and reads null once it is
// gone. For delegates that may be destroyed while something answers later.
template <typename T>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* p) : control_(p ? static_cast<Ref*>(p)->weakControl() : nullptr), p_(p) {}  // NOLINT

    T* get() const { return control_ && control_->object ? p_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { control_.reset(); p_ = nullptr; }

private:
    std::shared_ptr<WeakControl> control_;
    T* p_ = nullptr;
};

}  // namespace engine
