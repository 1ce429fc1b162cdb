#pragma once
#include <cstddef>
#include <vector>

namespace engine {

class Ref;

// Objects whose creator's reference is dropped at the end of the frame.
// Main thread only.
class AutoreleasePool {
public:
    static AutoreleasePool& instance();
    void add(Ref* object) { objects_.push_back(object); }
    // Releases every object added so far, including those added while draining.
    void drain();
    bool contains(const Ref* object) const;
    size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

}  // namespace engine
