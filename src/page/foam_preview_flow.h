#pragma once

#include <QString>
#include <functional>

#include "foam/foam_plateau.h"
#include "page/page_context.h"

namespace quarv {

// The 3D foam button of the tool column and of each plateau's corner: shows
// the plateaus as foam in 3D, or, since flat-bottomed pockets cannot show a
// V-carve's varying depth, sends V-carve work to the 3D toolpath viewer.
// French only.
class FoamPreviewFlow {
  public:
    struct Hooks {
        // Makes a plateau the active one (resets the transient canvas state).
        std::function<void(const PlateauPtr&)> activatePlateau;
        // The 3D toolpath viewer over the active plateau.
        std::function<void()> openWorkspace3dViewer;
    };

    FoamPreviewFlow(const PageContext& context, Hooks hooks)
        : hooks_(std::move(hooks)), context_(context), controller_(context.controller) {}

    // The given plateau alone, or every plateau in list order when null.
    void openFoam3dSimulation(const PlateauPtr& plateau = nullptr);

    // A shape that machines a V-carve (enabled and cut area vCarve).
    static bool hasVCarveWork(const PlateauList& plateaus);

  private:
    Hooks hooks_;
    PageContext context_;
    EditorController& controller_;
};

}  // namespace quarv
