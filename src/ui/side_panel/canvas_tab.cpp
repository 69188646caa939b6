/*
 * Describes the canvas tab to an InspectorBuilder, row by row, from the current inputs: the active
 * plateau if there is one, the work area and grid, the display switches and the colours. Edits
 * travel back through the command handlers found in the inputs, and the numeric ones first pass
 * through heldEdit, which brings them into range. Row order in setInputs is the order of the
 * description, which must stay between begin and finish.
 */
#include "ui/side_panel/canvas_tab.h"

#include "document/editor_controller.h"
#include "foam/foam_plateau.h"

namespace quarv {

namespace {

// A canvas value is held to the range the controller and the project reader
// hold it to: one typed beyond is taken at the bound, and the field says so.
std::function<NumberOutcome(double)> heldEdit(const InspectorInputs& in, double min, double max,
                                              std::function<void(double)> apply) {
    // An empty handler has to stay empty: wrapped in the lambda below it would look usable, and
    // calling it would throw std::bad_function_call.
    if (!apply) {
        return nullptr;
    }
    const FieldRange range{min, max, true, true};
    // Copied out because the returned function may run after setInputs has returned, when a
    // reference to the inputs could dangle.
    const bool english = in.isEnglish;
    return [range, english, apply = std::move(apply)](double typed) -> NumberOutcome {
        const RangedNumber ranged = applyFieldRange(range, typed, english);
        // The held value is applied, not the typed one: with bounds of 10 and 500, typing 900
        // applies 500. The mark goes back to the field.
        apply(*ranged.value);
        return ranged.mark;
    };
}

// Constructing the layout with its owner installs it on that widget, which then owns it, so the
// pointer returned needs no delete.
QVBoxLayout* tabColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(10);
    return layout;
}

}  // namespace

// The QWidget base is built before builder_, so tabColumn can already install a layout on this.
InspectorCanvasTab::InspectorCanvasTab(QWidget* parent)
    : QWidget(parent), builder_(this, tabColumn(this)) {}

void InspectorCanvasTab::setInputs(const InspectorInputs& in) {
    InspectorBuilder& b = builder_;
    b.begin(in);

    // The optional decides, not the text: an empty name still shows the section.
    if (in.activePlateauName) {
        b.sectionTitle("plateau.title", *in.activePlateauName);
        b.button("plateau.foam", QStringLiteral("Modifier la mousse"), false,
                 in.handler(InspectorCommand::foamSetup, &InspectorCommands::foamSetup));
        b.button("plateau.outline", QStringLiteral("Éditer la forme de la mousse"), false,
                 in.handler(InspectorCommand::foamOutline, &InspectorCommands::foamOutline));
        b.divider("plateau.divider");
    }

    b.sectionTitle("canvas.title", b.tr("Canevas", "Canvas"));
    // The size is copied into both edits below, since the command takes a whole size while a field
    // changes one side. For 600 by 400, typing a width of 500 sends 500 by 400. The other side is
    // the one known at this call, so a later edit needs fresh inputs to avoid sending an old value
    // back.
    const QSizeF area = in.workAreaMm;
    const auto onArea = in.handler(InspectorCommand::setWorkArea, &InspectorCommands::setWorkArea);
    using namespace plateau_limits;
    // onArea is tested before it is wrapped, because a std::function holding the lambda is never
    // empty and heldEdit could not tell that the command is missing.
    b.number("canvas.width", b.tr("Largeur zone de travail (mm)", "Work area width (mm)"),
             area.width(),
             heldEdit(in, kMinSideMm, kMaxSideMm,
                      onArea ? std::function<void(double)>(
                                   [onArea, area](double w) { onArea(QSizeF(w, area.height())); })
                             : nullptr),
             GuidedTutorialTarget::inspectorCanvasWorkArea);
    b.number("canvas.height", b.tr("Hauteur zone de travail (mm)", "Work area height (mm)"),
             area.height(),
             heldEdit(in, kMinSideMm, kMaxSideMm,
                      onArea ? std::function<void(double)>(
                                   [onArea, area](double h) { onArea(QSizeF(area.width(), h)); })
                             : nullptr));
    // This handler already takes a single number, so it goes to heldEdit as it is and its
    // emptiness is seen there.
    b.number("canvas.thickness", b.tr("Epaisseur plateau (mm)", "Plate thickness (mm)"),
             in.plateThicknessMm,
             heldEdit(in, kMinThicknessMm, kMaxThicknessMm,
                      in.handler(InspectorCommand::setPlateThickness,
                                 &InspectorCommands::setPlateThickness)));
    b.number("canvas.grid", b.tr("Pas de grille (mm)", "Grid step (mm)"), in.gridStepMm,
             heldEdit(in, EditorController::kMinGridStepMm, EditorController::kMaxGridStepMm,
                      in.handler(InspectorCommand::setGridStep, &InspectorCommands::setGridStep)));
    // Switches have no range to hold, so their handlers are passed on directly.
    b.check("canvas.showGrid", b.tr("Afficher la grille", "Show grid"), in.showGrid,
            in.handler(InspectorCommand::setShowGrid, &InspectorCommands::setShowGrid), true,
            GuidedTutorialTarget::inspectorCanvasGrid);
    b.check("canvas.snap", b.tr("Aimantation grille", "Snap to grid"), in.snapToGrid,
            in.handler(InspectorCommand::setSnapToGrid, &InspectorCommands::setSnapToGrid));

    b.sectionTitle("display.title", b.tr("Affichage", "Display"));
    b.check("display.names", b.tr("Afficher noms formes", "Show shape names"), in.showShapeNames,
            in.handler(InspectorCommand::setShowShapeNames, &InspectorCommands::setShowShapeNames),
            true, GuidedTutorialTarget::inspectorCanvasDisplay);
    b.check(
        "display.depths", b.tr("Afficher profondeurs", "Show shape depths"), in.showShapeDepths,
        in.handler(InspectorCommand::setShowShapeDepths, &InspectorCommands::setShowShapeDepths));

    InspectorCollapsible* colors =
        b.collapsible("colors.section", b.tr("Couleurs", "Colors"), false);
    // Rows described from here go into the section's body; leave must come before the stretch,
    // which belongs to the tab's own column.
    b.enter(colors->bodyLayout());
    b.colorEditor(
        "colors.fill", b.tr("Couleur interieur contour", "Contour fill color"), in.contourFillColor,
        in.handler(InspectorCommand::setContourFillColor, &InspectorCommands::setContourFillColor));
    b.leave();

    b.addStretch();
    b.finish();
}

}  // namespace quarv
