/*
 * Picks the flat-bottomed foam preview or the 3D toolpath viewer for one plateau or the whole
 * list. One V-carve shape among the plateaus rules the foam preview out for all of them. The
 * toolpath viewer covers the active plateau, so a longer list with V-carve work only gets a
 * message asking for a choice.
 */
#include "page/foam_preview_flow.h"

#include <algorithm>

#include "document/editor_controller.h"
#include "page/flow_dialogs.h"

namespace quarv {

bool FoamPreviewFlow::hasVCarveWork(const PlateauList& plateaus) {
    return std::any_of(plateaus.begin(), plateaus.end(), [](const PlateauPtr& plateau) {
        return std::any_of(plateau->shapes.begin(), plateau->shapes.end(), [](const ShapePtr& s) {
            return s->isMachiningEnabled && s->machining.area == CutArea::vCarve;
        });
    });
}

void FoamPreviewFlow::openFoam3dSimulation(const PlateauPtr& plateau) {
    if (!controller_.activePlateau()) {
        return;
    }
    const PlateauList plateaus = plateau ? PlateauList{plateau} : controller_.document.foamPlateaus;
    if (!hasVCarveWork(plateaus)) {
        context_.flowDialogs.showFoamPreview(plateaus);
        return;
    }
    if (plateaus.size() <= 1) {
        if (!plateaus.empty()) {
            // Activation comes before the viewer opens, as the plateau passed in may not be the
            // active one.
            hooks_.activatePlateau(plateaus.front());
        }
        context_.showSnack(QStringLiteral(
            "Gravure en V : affichage des trajectoires 3D à profondeur variable. Le rendu mousse à "
            "fond plat ne représente pas cette opération."));
        hooks_.openWorkspace3dViewer();
        return;
    }
    context_.showSnack(QStringLiteral(
        "Le rendu mousse global ne représente pas la gravure en V. Sélectionnez le plateau "
        "concerné pour afficher ses trajectoires 3D."));
}

}  // namespace quarv
