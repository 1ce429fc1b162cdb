#pragma once
// Whether the announcement slides hold a prize page. The page answers the
// back key itself (it slides out and the slides are back), so the screen
// under the slides leaves the key alone while one is there.

namespace engine {
class Node;
}

// The prize page's kind name in the scene graph.
inline constexpr const char kPrizePageKind[] = "PrizeWebLayer";

// False for null slides.
bool slidesHoldPrizePage(const engine::Node* slides);
