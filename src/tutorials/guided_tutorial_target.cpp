/*
 * Describes the controls a guided step can point at, and answers lookups about them by target, by
 * name or by family. Two constant tables hold the data: one row per target, found by using the
 * enum value as an index, and one row per family, found by comparing key text. The two are joined
 * only by the family string that each target row carries. Display text is stored in French and
 * English and goes through the caller's `tr`, while names and keys are returned untranslated. The
 * lists of targets and of family keys are built on first use and then shared, so the functions can
 * be called in any order.
 */
#include "tutorials/guided_tutorial_target.h"

#include <array>
#include <cstddef>

namespace quarv {

namespace {

// Marks a target that needs no inspector tab. It has to be negative because 0 is a real tab index,
// the Canvas one; inspectorTabIndexForGuidedTarget turns it into an empty optional, so -1 doesn't
// reach callers.
constexpr int kNoTab = -1;

// One target's fixed data. Rows carry no enum value of their own, so position alone ties a row to
// its target: an enumerator inserted in the middle needs its row at the same place, or the targets
// after it take on their neighbour's name, labels and tab. Too many rows fail to compile, but too
// few do not: the entries left over get null pointers and tab 0, which reads as the Canvas tab and
// not as kNoTab.
struct TargetRow {
    // The text form of the target, written by guidedTutorialTargetName and matched by
    // targetFromName. It has to be unique, since the lookup stops at the first match, and changing
    // it makes text that holds the old name stop matching.
    const char* name;
    // Must equal a key in kFamilies, and the compiler doesn't check it. With a misspelled key the
    // target is missing from targetsForFamily for the intended family, and targetFamilyLabel shows
    // it as "No target".
    const char* family;
    // Inspector tab that holds the control: 0 Canvas, 1 Edit, 2 Machining, 3 Sequence, else
    // kNoTab. It is stored separately from the family because the two can differ:
    // inspectorMachiningToolLibrary belongs to inspector_machining, yet its button is in the left
    // toolbar, so its tab is kNoTab.
    int tab;
    // The four display texts may hold accented letters and typographic apostrophes, so they are
    // read as UTF-8 through utf8(), unlike the name and the family.
    const char* frenchLabel;
    const char* englishLabel;
    // Tells the user in words where to find the control. When a control moves in the interface,
    // this text and its English twin have to be edited by hand along with the tab.
    const char* frenchLocation;
    const char* englishLocation;
};

// Index order of `GuidedTutorialTarget`.
constexpr std::array<TargetRow, kGuidedTutorialTargetCount> kTargets{{
    {"newProject", "project", kNoTab, "Nouveau projet", "New project",
     "Barre du haut > premier bouton a gauche.", "Top bar > first button on the left."},
    {"openProject", "project", kNoTab, "Ouvrir projet", "Open project",
     "Barre du haut > bouton dossier.", "Top bar > folder button."},
    {"saveProject", "project", kNoTab, "Enregistrer projet", "Save project",
     "Barre du haut > bouton disquette.", "Top bar > save button."},
    {"importFile", "project", kNoTab, "Importer DXF/SVG", "Import DXF/SVG",
     "Barre du haut > bouton Importer DXF/SVG.", "Top bar > Import DXF/SVG button."},
    {"contourDetection", "project", kNoTab, "Detection camera", "Camera detection",
     "Barre du haut > bouton detection camera.", "Top bar > camera detection button."},
    {"cameraCalibration", "project", kNoTab, "Calibration camera", "Camera calibration",
     "Barre du haut > bouton calibration camera.", "Top bar > camera calibration button."},
    {"exportDxf", "project", kNoTab, "Exporter DXF", "Export DXF",
     "Barre du haut > bouton Exporter DXF.", "Top bar > Export DXF button."},
    {"exportPdf", "project", kNoTab, "Exporter PDF", "Export PDF",
     "Barre du haut > bouton Exporter PDF.", "Top bar > Export PDF button."},
    {"tutorials", "project", kNoTab, "Bouton didacticiels", "Tutorials button",
     "Barre du haut > bouton Didacticiels.", "Top bar > Tutorials button."},
    {"settings", "project", kNoTab, "Reglages", "Settings", "Barre du haut > bouton Reglages.",
     "Top bar > Settings button."},
    {"workspaceCanvas", "workspace", kNoTab, "Canevas - zone de dessin", "Workspace - drawing area",
     "Zone centrale de l'application > canevas de dessin.",
     "Central area of the app > drawing workspace."},
    {"workspaceSelectShape", "workspace", kNoTab, "Canevas - cliquer une forme",
     "Workspace - click a shape", "Zone centrale > clique directement sur un contour du canevas.",
     "Central area > click directly on a contour in the workspace."},
    {"addRectangle", "workspace", kNoTab, "Ajouter rectangle", "Add rectangle",
     "Barre flottante en bas du canevas > rectangle.", "Floating bottom toolbar > rectangle."},
    {"addCircle", "workspace", kNoTab, "Ajouter cercle", "Add circle",
     "Barre flottante en bas du canevas > cercle.", "Floating bottom toolbar > circle."},
    {"addLine", "workspace", kNoTab, "Ajouter ligne", "Add line",
     "Barre flottante en bas du canevas > ligne.", "Floating bottom toolbar > line."},
    {"addPath", "workspace", kNoTab, "Ajouter path", "Add path",
     "Barre flottante en bas du canevas > path.", "Floating bottom toolbar > path."},
    {"addText", "workspace", kNoTab, "Ajouter texte", "Add text",
     "Barre flottante en bas du canevas > texte.", "Floating bottom toolbar > text."},
    {"contourBank", "bank", kNoTab, "Banque de contours", "Contour bank",
     "Bord gauche de l'application > panneau banque.", "Left edge of the app > bank panel."},
    {"inspectorCanvasTab", "inspector_canvas", 0, "Onglet Canevas", "Canvas tab",
     "Panneau droit > Inspecteur > onglet Canevas.", "Right panel > Inspector > Canvas tab."},
    {"inspectorEditTab", "inspector_edit", 1, "Onglet Edition", "Edit tab",
     "Panneau droit > Inspecteur > onglet Edition.", "Right panel > Inspector > Edit tab."},
    {"inspectorMachiningTab", "inspector_machining", 2, "Onglet Usinage", "Machining tab",
     "Panneau droit > Inspecteur > onglet Usinage.", "Right panel > Inspector > Machining tab."},
    {"inspectorSequenceTab", "inspector_sequence", 3, "Onglet Enchainement", "Sequence tab",
     "Panneau droit > Inspecteur > onglet Enchainement.",
     "Right panel > Inspector > Sequence tab."},
    {"inspectorCanvasWorkArea", "inspector_canvas", 0, "Canevas - dimensions plateau",
     "Canvas - work area size", "Panneau droit > onglet Canevas > largeur/hauteur du plateau.",
     "Right panel > Canvas tab > work area width/height."},
    {"inspectorCanvasGrid", "inspector_canvas", 0, "Canevas - grille", "Canvas - grid",
     "Panneau droit > onglet Canevas > options de grille.",
     "Right panel > Canvas tab > grid options."},
    {"inspectorCanvasDisplay", "inspector_canvas", 0, "Canevas - affichage", "Canvas - display",
     "Panneau droit > onglet Canevas > options d'affichage.",
     "Right panel > Canvas tab > display options."},
    {"inspectorEditGroups", "inspector_edit", 1, "Edition - groupes de contours",
     "Edit - contour groups", "Panneau droit > onglet Edition > section Groupes de contours.",
     "Right panel > Edit tab > Contour groups section."},
    {"inspectorEditName", "inspector_edit", 1, "Edition - nom du trace", "Edit - trace name",
     "Panneau droit > onglet Edition > champ Nom.", "Right panel > Edit tab > Name field."},
    {"inspectorEditGeometry", "inspector_edit", 1, "Edition - position / rotation",
     "Edit - position / rotation", "Panneau droit > onglet Edition > champs X, Y et rotation.",
     "Right panel > Edit tab > X, Y and rotation fields."},
    {"inspectorEditLabelSettings", "inspector_edit", 1, "Edition - etiquettes info",
     "Edit - info labels", "Panneau droit > onglet Edition > section Etiquettes info.",
     "Right panel > Edit tab > Info labels section."},
    {"inspectorEditShapeDimensions", "inspector_edit", 1, "Edition - dimensions de forme",
     "Edit - shape dimensions", "Panneau droit > onglet Edition > dimensions propres a la forme.",
     "Right panel > Edit tab > shape-specific dimensions."},
    {"inspectorEditPathCorner", "inspector_edit", 1, "Edition - rayon du point",
     "Edit - point corner radius",
     "Panneau droit > onglet Edition > Path > Rayon angle du point selectionne.",
     "Right panel > Edit tab > Path > selected point corner radius."},
    {"inspectorEditPathClosed", "inspector_edit", 1, "Edition - path ferme", "Edit - closed path",
     "Panneau droit > onglet Edition > Path > interrupteur Ferme.",
     "Right panel > Edit tab > Path > Closed switch."},
    {"inspectorEditPathBezier", "inspector_edit", 1, "Edition - interpolation Bezier",
     "Edit - Bezier interpolation",
     "Panneau droit > onglet Edition > Path > interpolation spline Bezier.",
     "Right panel > Edit tab > Path > Bezier spline interpolation."},
    {"inspectorEditPathSimplification", "inspector_edit", 1, "Edition - simplification path",
     "Edit - path simplification", "Panneau droit > onglet Edition > section Simplification.",
     "Right panel > Edit tab > Simplification section."},
    {"inspectorEditPathPointTools", "inspector_edit", 1, "Edition - outils de points",
     "Edit - point tools", "Panneau droit > onglet Edition > Path > outils d'edition des points.",
     "Right panel > Edit tab > Path > point editing tools."},
    {"inspectorEditExportSelected", "inspector_edit", 1, "Edition - exporter selection",
     "Edit - export selection", "Panneau droit > onglet Edition > bouton Exporter DXF selection.",
     "Right panel > Edit tab > Export DXF selected button."},
    {"inspectorEditDeleteSelected", "inspector_edit", 1, "Edition - supprimer selection",
     "Edit - delete selection", "Panneau droit > onglet Edition > bouton Supprimer.",
     "Right panel > Edit tab > Delete button."},
    {"inspectorMachiningOrigin", "inspector_machining", 2, "Usinage - origine GCode",
     "Machining - GCode origin", "Panneau droit > onglet Usinage > bouton avec une croix bleue.",
     "Right panel > Machining tab > blue cross button."},
    {"inspectorMachiningResetOrigin", "inspector_machining", 2, "Usinage - redéfinir l’origine",
     "Machining - redefine origin",
     "En haut de l’onglet Usinage : bouton Origine, puis clique sur la grille.",
     "At the top of the Machining tab: Origin button, then click on the grid."},
    {"inspectorMachiningWorkspace3d", "inspector_machining", kNoTab, "Usinage - visualisation 3D",
     "Machining - 3D preview",
     "Barre de gauche > sous la banque de contours > bouton Visualisation 3D.",
     "Left toolbar > below the contour bank > 3D preview button."},
    {"inspectorMachining3d", "inspector_machining", kNoTab, "Usinage - rendu 3D",
     "Machining - 3D view",
     "Barre de gauche > sous la banque de contours > bouton Rendu mousse 3D.",
     "Left toolbar > below the contour bank > 3D foam view button."},
    {"inspectorMachiningPreviewAll", "inspector_machining", 2, "Usinage - visualiser tout",
     "Machining - preview all",
     "Panneau droit > onglet Usinage > bouton bascule Visualiser les trajectoires.",
     "Right panel > Machining tab > Show toolpaths toggle button."},
    {"inspectorMachiningRealGcodePreview", "inspector_machining", 2, "Usinage - remontées en Z",
     "Machining - Z lifts",
     "Les remontées en Z sont automatiquement visibles avec les trajectoires.",
     "Z lifts are automatically visible with the toolpaths."},
    {"inspectorMachiningToolLibrary", "inspector_machining", kNoTab, "Usinage - tableau outils",
     "Machining - tool library",
     "Barre de gauche > sous les visualisations > bouton Tableau d'outils.",
     "Left toolbar > below the previews > Tool library button."},
    {"inspectorMachiningTool", "inspector_machining", 2, "Usinage - outil de reference",
     "Machining - reference tool", "Panneau droit > onglet Usinage > liste Outil de reference.",
     "Right panel > Machining tab > Reference tool list."},
    {"inspectorMachiningIncludeGcode", "inspector_machining", 2, "Usinage - ne pas usiner",
     "Machining - do not machine",
     "Panneau droit > onglet Usinage > Opération d’usinage > Ne pas usiner.",
     "Right panel > Machining tab > Machining operation > Do not machine."},
    {"inspectorMachiningToolDiameter", "inspector_machining", 2, "Usinage - diametre outil",
     "Machining - tool diameter",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Diametre outil.",
     "Right panel > Machining tab > Advanced settings > Tool diameter field."},
    {"inspectorMachiningToolOverlap", "inspector_machining", 2, "Usinage - recouvrement outil",
     "Machining - tool overlap",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Recouvrement outil.",
     "Right panel > Machining tab > Advanced settings > Tool overlap field."},
    {"inspectorMachiningDepth", "inspector_machining", 2, "Usinage - profondeur",
     "Machining - depth", "Panneau droit > onglet Usinage > champ Profondeur.",
     "Right panel > Machining tab > Depth field."},
    {"inspectorMachiningPassDepth", "inspector_machining", 2, "Usinage - profondeur de passe",
     "Machining - pass depth",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Profondeur de passe.",
     "Right panel > Machining tab > Advanced settings > Pass depth field."},
    {"inspectorMachiningSpeeds", "inspector_machining", 2, "Usinage - vitesses",
     "Machining - speeds",
     "Panneau droit > onglet Usinage > Paramètres avancés > vitesses broche/avance.",
     "Right panel > Machining tab > Advanced settings > spindle/feed speeds."},
    {"inspectorMachiningSpindlePower", "inspector_machining", 2, "Usinage - broche / puissance",
     "Machining - spindle / power",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Vitesse broche ou puissance "
     "laser.",
     "Right panel > Machining tab > Advanced settings > Spindle speed or laser power field."},
    {"inspectorMachiningFeedRate", "inspector_machining", 2, "Usinage - vitesse avance",
     "Machining - feed rate",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Vitesse avance.",
     "Right panel > Machining tab > Advanced settings > Feed rate field."},
    {"inspectorMachiningPlungeRate", "inspector_machining", 2, "Usinage - vitesse plongee",
     "Machining - plunge rate",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Vitesse plongee Z.",
     "Right panel > Machining tab > Advanced settings > Z plunge rate field."},
    {"inspectorMachiningAllowances", "inspector_machining", 2, "Usinage - sur-epaisseurs",
     "Machining - allowances",
     "Panneau droit > onglet Usinage > Paramètres avancés > sur-epaisseurs.",
     "Right panel > Machining tab > Advanced settings > allowances."},
    {"inspectorMachiningStockAllowance", "inspector_machining", 2, "Usinage - sur-epaisseur stock",
     "Machining - stock allowance",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Sur-epaisseur stock.",
     "Right panel > Machining tab > Advanced settings > Stock allowance field."},
    {"inspectorMachiningContourAllowance", "inspector_machining", 2,
     "Usinage - sur-epaisseur contour", "Machining - contour allowance",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Sur-epaisseur contour.",
     "Right panel > Machining tab > Advanced settings > Contour allowance field."},
    {"inspectorMachiningContourTabs", "inspector_machining", 2, "Usinage - onglets contour",
     "Machining - contour tabs",
     "Panneau droit > onglet Usinage > Paramètres avancés > case Editer onglets sur contour.",
     "Right panel > Machining tab > Advanced settings > Edit contour tabs checkbox."},
    {"inspectorMachiningContourTabWidth", "inspector_machining", 2, "Usinage - largeur onglet",
     "Machining - tab width",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Largeur onglet.",
     "Right panel > Machining tab > Advanced settings > Tab width field."},
    {"inspectorMachiningContourTabLift", "inspector_machining", 2, "Usinage - remontee Z onglet",
     "Machining - tab Z lift",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Remontee Z onglet.",
     "Right panel > Machining tab > Advanced settings > Tab Z lift field."},
    {"inspectorMachiningOperation", "inspector_machining", 2, "Usinage - type operation",
     "Machining - operation type",
     "Panneau droit > onglet Usinage > champ Opération d’usinage, en premier.",
     "Right panel > Machining tab > Machining operation field, at the top."},
    {"inspectorMachiningDirection", "inspector_machining", 2, "Usinage - sens de coupe",
     "Machining - cut direction",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Sens de coupe.",
     "Right panel > Machining tab > Advanced settings > Cut direction field."},
    {"inspectorMachiningPocketOptions", "inspector_machining", 2, "Usinage - options de poche",
     "Machining - pocket options",
     "Panneau droit > onglet Usinage > Paramètres avancés > options de poche.",
     "Right panel > Machining tab > Advanced settings > pocket options."},
    {"inspectorMachiningKeepToolDown", "inspector_machining", 2, "Usinage - laisser outil baisse",
     "Machining - keep tool down",
     "Panneau droit > onglet Usinage > Paramètres avancés > case Laisser l'outil en bas.",
     "Right panel > Machining tab > Advanced settings > Keep tool down checkbox."},
    {"inspectorMachiningPocketFinish", "inspector_machining", 2, "Usinage - passe finition poche",
     "Machining - pocket finishing pass",
     "Panneau droit > onglet Usinage > Paramètres avancés > case Passe de finition radiale.",
     "Right panel > Machining tab > Advanced settings > Radial finishing pass checkbox."},
    {"inspectorMachiningPocketFinishThickness", "inspector_machining", 2,
     "Usinage - epaisseur finition poche", "Machining - pocket finish thickness",
     "Panneau droit > onglet Usinage > Paramètres avancés > champ Epaisseur finition radiale.",
     "Right panel > Machining tab > Advanced settings > Radial finishing thickness field."},
    {"inspectorMachiningSelectedPreview", "inspector_machining", 2,
     "Usinage - visualiser les trajectoires", "Machining - show toolpaths",
     "Panneau droit > onglet Usinage > bouton Trajectoires, en haut.",
     "Right panel > Machining tab > Toolpaths button, at the top."},
    {"inspectorMachiningExportGcode", "inspector_machining", kNoTab, "Usinage - exporter GCode",
     "Machining - export GCode", "Barre du haut > bouton G-code, a cote de l'export PDF.",
     "Top toolbar > G-code button, next to PDF export."},
    {"inspectorSequenceList", "inspector_sequence", 3, "Enchainement - liste", "Sequence - list",
     "Panneau droit > onglet Enchainement > liste des trajectoires.",
     "Right panel > Sequence tab > toolpath list."},
}};

// One family of targets. The key is what the code compares and hands out; the labels are for
// display only and can change without affecting a lookup.
struct FamilyRow {
    const char* key;
    const char* frenchLabel;
    const char* englishLabel;
};

// The order here is the order of guidedTargetFamilyKeys. "none" has to stay first, because
// targetFamilyLabel falls back to row 0 for a key it doesn't know. No target row uses "none"; it
// stands for the absence of a target. Adding a family means raising the 8 as well.
constexpr std::array<FamilyRow, 8> kFamilies{{
    {"none", "Aucune cible", "No target"},
    {"project", "Projet / barre du haut", "Project / top bar"},
    {"workspace", "Canevas", "Workspace"},
    {"bank", "Banque de contours", "Contour bank"},
    {"inspector_canvas", "Inspecteur - Canevas", "Inspector - Canvas"},
    {"inspector_edit", "Inspecteur - Edition", "Inspector - Edit"},
    {"inspector_machining", "Inspecteur - Usinage", "Inspector - Machining"},
    {"inspector_sequence", "Inspecteur - Enchainement", "Inspector - Sequence"},
}};

// Constant-time lookup that the per-target functions share. The index isn't checked, so the value
// must lie between 0 and kGuidedTutorialTargetCount - 1; an integer cast to the enum has to be
// tested before it gets here. The reference points into a constant table and stays valid for the
// whole run.
const TargetRow& row(GuidedTutorialTarget target) {
    return kTargets[static_cast<std::size_t>(target)];
}

// Decodes the display texts. Reading them as Latin-1 would split each accented letter in two: the
// é of "redéfinir" is two bytes in UTF-8 and would show as "Ã©".
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// Takes its arguments in the same order as the `tr` calls below, French first, and ignores the
// second, so passing it as the translator gives the French texts.
QString identityTr(const QString& french, const QString& /*english*/) {
    return french;
}

// The targets in enum order, which is also the row order of kTargets. Callers share one vector by
// reference, so there is nothing to free and the reference stays valid after the call.
const std::vector<GuidedTutorialTarget>& allGuidedTutorialTargets() {
    // A local static is initialised once, on the first call, and C++ makes that step thread-safe.
    // Later calls return the finished vector without running the lambda.
    static const std::vector<GuidedTutorialTarget> targets = [] {
        std::vector<GuidedTutorialTarget> all;
        // Counting from 0 works only while the enumerators are consecutive and start at 0, the
        // same condition that lets row() use them as indexes. A gap would produce values that name
        // no enumerator.
        for (int i = 0; i < kGuidedTutorialTargetCount; ++i) {
            all.push_back(static_cast<GuidedTutorialTarget>(i));
        }
        return all;
    }();
    return targets;
}

// The inverse of targetFromName: addCircle gives "addCircle", and that text leads back to
// addCircle as long as names stay unique. The result doesn't depend on the language, so it suits
// storage and comparison, not display.
QString guidedTutorialTargetName(GuidedTutorialTarget target) {
    // Latin-1 is enough here because the names are plain ASCII; a name with an accent would need
    // utf8() instead.
    return QString::fromLatin1(row(target).name);
}

// Searches the rows in order and returns the first whose name matches. An unknown name is an
// ordinary result, not an error, so callers must handle the empty optional before using the value.
std::optional<GuidedTutorialTarget> targetFromName(const QString& name) {
    for (GuidedTutorialTarget target : allGuidedTutorialTargets()) {
        // Compares the whole text and its case: "addCircle" is found, while "addcircle" or
        // "addCircle " with a trailing space is not. The QLatin1String wrapper avoids building a
        // QString for each row.
        if (name == QLatin1String(row(target).name)) {
            return target;
        }
    }
    return std::nullopt;
}

// Short title of the control. Both languages are decoded on each call and `tr` picks between them,
// so a change of language takes effect at the next call and nothing cached has to be cleared.
QString targetLabel(GuidedTutorialTarget target, const Translate& tr) {
    return tr(utf8(row(target).frenchLabel), utf8(row(target).englishLabel));
}

// Works like targetLabel, but on the location columns. For addCircle, `tr` receives "Barre
// flottante en bas du canevas > cercle." and "Floating bottom toolbar > circle.".
QString defaultTargetLocation(GuidedTutorialTarget target, const Translate& tr) {
    return tr(utf8(row(target).frenchLocation), utf8(row(target).englishLocation));
}

// Family keys in kFamilies order, built once and shared like the target list. The first entry is
// "none", so code that walks the list meets one family without targets.
const QStringList& guidedTargetFamilyKeys() {
    static const QStringList keys = [] {
        QStringList all;
        for (const FamilyRow& family : kFamilies) {
            all.push_back(QString::fromLatin1(family.key));
        }
        return all;
    }();
    return keys;
}

// An empty optional gives "none", so the result can be passed to targetFamilyLabel without a
// separate test for a missing target.
QString targetFamilyForTarget(std::optional<GuidedTutorialTarget> target) {
    // The literal has to match the first key of kFamilies. The optional is tested before it is
    // dereferenced, since row() needs a real target.
    return QString::fromLatin1(target ? row(*target).family : "none");
}

// Finds the label by key, matching case. It doesn't report an unknown key: "Project" with a
// capital gives the same label as "none".
QString targetFamilyLabel(const QString& familyKey, const Translate& tr) {
    for (const FamilyRow& family : kFamilies) {
        if (familyKey == QLatin1String(family.key)) {
            return tr(utf8(family.frenchLabel), utf8(family.englishLabel));
        }
    }
    // Reached when no key matched. Using row 0 ties this line to the table order: if another
    // family were moved to the top, unknown keys would show that family's label.
    return tr(utf8(kFamilies[0].frenchLabel), utf8(kFamilies[0].englishLabel));
}

// Collects a family's targets by scanning the full list, because its rows need not be adjacent:
// "inspector_canvas" gives inspectorCanvasTab first and then inspectorCanvasWorkArea,
// inspectorCanvasGrid and inspectorCanvasDisplay, with the three other tab targets skipped in
// between. The result keeps enum order and is a new vector that the caller owns. "none" and
// unknown keys give an empty vector, so check before taking the first element.
std::vector<GuidedTutorialTarget> targetsForFamily(const QString& familyKey) {
    std::vector<GuidedTutorialTarget> members;
    for (GuidedTutorialTarget target : allGuidedTutorialTargets()) {
        if (familyKey == QLatin1String(row(target).family)) {
            members.push_back(target);
        }
    }
    return members;
}

// The inspector tab to show for a target, read from its row and not worked out from its family.
// inspectorEditName gives 1, while inspectorMachiningExportGcode gives an empty optional although
// its family is inspector_machining, because its button is in the top bar. Test whether the
// optional holds a value, not whether the value is nonzero: inspectorCanvasGrid validly gives 0.
std::optional<int> inspectorTabIndexForGuidedTarget(GuidedTutorialTarget target) {
    const int tab = row(target).tab;
    // The int is wrapped explicitly because the two branches of ?: need a common type, and
    // std::nullopt and a plain int have none.
    return tab == kNoTab ? std::nullopt : std::optional<int>(tab);
}

}  // namespace quarv
