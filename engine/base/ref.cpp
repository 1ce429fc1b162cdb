/*
 * Counts references inside the object, deletes it at zero and tells weak references of its death
 * through a shared record.
 */
#include "engine/base/ref.h"

#include <cassert>

#include "engine/base/autorelease_pool.h"

namespace engine {

Ref::~Ref() {
    if (weak_) weak_->object = nullptr;
}

void Ref::retain() {
    assert(refs_ > 0);
    ++refs_;
}

void Ref::release() {
    assert(refs_ > 0);
    // The object may be gone after this, so no member can be touched.
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::instance().add(this);
    return this;
}

std::shared_ptr<WeakControl> Ref::weakControl() {
    // Made on first request, then shared.
    if (!weak_) {
        weak_ = std::make_shared<WeakControl>();
        weak_->object = this;
    }
    return weak_;
}

}  // namespace engine
