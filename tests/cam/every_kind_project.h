#pragma once

#include "document/editor_controller.h"
#include "document/project_writer.h"

namespace quarv::testing {

// Every shape kind, every cut area and pocket strategy, tabs, an island kept
// clear by a contour group, arcs for rounded rectangles and open rounded
// paths, a disabled shape and an execution order that differs from the list.
// The text shapes need the build's fonts loaded.
void buildEveryKindProject(EditorController& controller);

}  // namespace quarv::testing
