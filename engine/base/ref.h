#pragma once
// Intrusive reference counting. An object starts with one reference owned by
// whoever made it with `new`; `autorelease()` hands that reference to the
// pool that the director drains at the end of each frame.
#include <memory>

namespace engine {

class Ref;

// Shared by an object and every weak reference to it; the object clears it
// when it dies.
struct WeakControl {
    Ref* object = nullptr;
};

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    Ref* autorelease();
    unsigned getReferenceCount() const { return refs_; }

    std::shared_ptr<WeakControl> weakControl();

protected:
    Ref() = default;

private:
    unsigned refs_ = 1;
    std::shared_ptr<WeakControl> weak_;
};

// Creates an object with `new`, runs its initialiser and hands it to the
// autorelease pool; a failed initialiser discards the object and gives null.
template <typename T, typename... Args>
T* createAutoreleased(bool (T::*init)(Args...), Args... args) {
    T* object = new (std::nothrow) T();
    if (object && (object->*init)(args...)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

}  // namespace engine
