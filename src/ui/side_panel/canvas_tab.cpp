#include "ui/side_panel/canvas_tab.h"

namespace quarv {

namespace {

QVBoxLayout* tabColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(10);
    return layout;
}

}  // namespace

InspectorCanvasTab::InspectorCanvasTab(QWidget* parent)
    : QWidget(parent), builder_(this, tabColumn(this)) {}

void InspectorCanvasTab::setInputs(const InspectorInputs& in) {
    InspectorBuilder& b = builder_;
    b.begin(in);

    if (in.activePlateauName) {
        b.sectionTitle("plateau.title", *in.activePlateauName);
        b.button("plateau.foam", QStringLiteral("Modifier la mousse"), false, in.onFoamSetup);
        b.button("plateau.outline", QStringLiteral("Éditer la forme de la mousse"), false,
                 in.onFoamOutline);
        b.divider("plateau.divider");
    }

    b.sectionTitle("canvas.title", b.tr("Canevas", "Canvas"));
    const QSizeF area = in.workAreaMm;
    const auto onArea = in.onWorkAreaChanged;
    b.number("canvas.width", b.tr("Largeur zone de travail (mm)", "Work area width (mm)"),
             area.width(),
             onArea ? std::function<void(double)>(
                          [onArea, area](double w) { onArea(QSizeF(w, area.height())); })
                    : nullptr,
             "inspectorCanvasWorkArea");
    b.number("canvas.height", b.tr("Hauteur zone de travail (mm)", "Work area height (mm)"),
             area.height(),
             onArea ? std::function<void(double)>(
                          [onArea, area](double h) { onArea(QSizeF(area.width(), h)); })
                    : nullptr);
    b.number("canvas.thickness", b.tr("Epaisseur plateau (mm)", "Plate thickness (mm)"),
             in.plateThicknessMm, in.onPlateThicknessChanged);
    b.number("canvas.grid", b.tr("Pas de grille (mm)", "Grid step (mm)"), in.gridStepMm,
             in.onGridStepChanged);
    b.check("canvas.showGrid", b.tr("Afficher la grille", "Show grid"), in.showGrid,
            in.onShowGridChanged, true, "inspectorCanvasGrid");
    b.check("canvas.snap", b.tr("Aimantation grille", "Snap to grid"), in.snapToGrid,
            in.onSnapToGridChanged);

    b.sectionTitle("display.title", b.tr("Affichage", "Display"));
    b.check("display.names", b.tr("Afficher noms formes", "Show shape names"), in.showShapeNames,
            in.onShowShapeNamesChanged, true, "inspectorCanvasDisplay");
    b.check("display.depths", b.tr("Afficher profondeurs", "Show shape depths"), in.showShapeDepths,
            in.onShowShapeDepthsChanged);

    InspectorCollapsible* colors =
        b.collapsible("colors.section", b.tr("Couleurs", "Colors"), false);
    b.enter(colors->bodyLayout());
    b.colorEditor("colors.fill", b.tr("Couleur interieur contour", "Contour fill color"),
                  in.contourFillColor, in.onContourFillColorChanged);
    b.leave();

    b.addStretch();
    b.finish();
}

}  // namespace quarv
