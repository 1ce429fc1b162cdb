#pragma once
// A node that clips its children to its content box, as a scroll view does.
#include "engine/render/renderer.h"
#include "engine/scene/node.h"

namespace engine::test {

class ClipNode : public Node {
public:
    static ClipNode* create() {
        auto* node = new ClipNode();
        node->autorelease();
        return node;
    }
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override {
        renderer.pushClip(parentTransform * getNodeToParentTransform(), Rect(0, 0, size_.width, size_.height));
        Node::visit(renderer, parentTransform);
        renderer.popClip();
    }
};

}  // namespace engine::test
