// Node's program state lives here so that the scene graph does not depend
// on the renderer's headers.
#include "engine/render/program.h"
#include "engine/scene/node.h"

namespace engine {

void Node::setProgramState(ProgramState* state) { programState_ = static_cast<Ref*>(state); }

ProgramState* Node::getProgramState() const { return static_cast<ProgramState*>(programState_.get()); }

}  // namespace engine
