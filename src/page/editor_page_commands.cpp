// The commands of the top bar, the tool column and the add-shape bar. A new
// command is one row here and, when it does something, its handler.
#include "page/page_commands.h"

#include "page/editor_page.h"

namespace quarv {
namespace {

// Passed after the handler in the import row and the five add-shape rows; the other rows leave
// that place empty or give nullptr. It takes the page as an argument, like the handlers, so the
// table holds no page of its own and its answer is read from the page at the time of the call.
bool canDraw(const EditorPage& page) {
    return page.canAddShapes();
}

// clang-format off
const PageCommand kCommands[] = {
    {"project.new", CommandBar::files, "note_add", "Nouveau projet", "New project",
     [](EditorPage& p) { p.projectFlows().newProject(); }},
    {"project.open", CommandBar::files, "folder_open", "Ouvrir projet (.quarv / .qrv)",
     "Open project (.quarv / .qrv)", [](EditorPage& p) { p.projectFlows().openProjectFromFile(); }},
    {"project.save", CommandBar::files, "save", "Enregistrer projet (.quarv)",
     "Save project (.quarv)", [](EditorPage& p) {
         // Text still being typed in a side panel field is not in the document yet, so it is
         // submitted before the project is written. With the two calls swapped, the file would
         // hold the value from before the typing. A field that refuses its text only raises a
         // message: applyTypedFieldText returns nothing, so the save goes on with that field's
         // former value.
         p.applyTypedFieldText();
         p.projectFlows().saveProjectToFile();
     }},
    {"import.drawing", CommandBar::files, "file_open", "Importer DXF/SVG", "Import DXF/SVG",
     [](EditorPage& p) { p.drawingImport().importFromFile(); }, canDraw},
    {"export.dxf", CommandBar::files, "save_alt", "Exporter DXF", "Export DXF",
     [](EditorPage& p) {
         // Same order as for a save: the drawing is exported with the dimensions as typed, not as
         // last applied.
         p.applyTypedFieldText();
         p.dxfExport().exportAll();
     }, nullptr, true},
    {"export.pdf", CommandBar::files, "picture_as_pdf", "Exporter PDF Workspace",
     "Export Workspace PDF", [](EditorPage& p) {
         // The fields go first here too, or the PDF could differ from what the side panel shows.
         p.applyTypedFieldText();
         p.pdfExport().exportWorkspacePdf();
     }},
    {"export.gcode", CommandBar::files, "download", "Exporter G-code", "Export G-code",
     [](EditorPage& p) {
         // Submitted before the paths are generated, since a depth or size left in a field would
         // otherwise be missing from the G-code.
         p.applyTypedFieldText();
         p.gcodeExport().exportGcodeAll();
     }, nullptr, false, true},

    {"calibration.orthogonality", CommandBar::settings, "square_foot",
     "Calibration orthogonalite XY", "XY orthogonality calibration",
     [](EditorPage& p) {
         // The work area is read from the controller at each call, so the calibration opens with
         // its present value rather than one kept from when the table was built.
         p.cameraFlows().openAxisOrthogonalityCalibration(p.controller().workAreaMm());
     }},
    {"tutorials", CommandBar::settings, "school", "Didacticiels", "Tutorials",
     [](EditorPage& p) { p.tutorials().openTutorialsDialog(); }},
    {"settings", CommandBar::settings, "settings", "Configuration generale", "General settings",
     [](EditorPage& p) { p.settingsFlow().openGeneralSettingsPage(); }},

    {"camera.contours", CommandBar::toolColumn, "center_focus_strong",
     "Detection de contour camera", "Camera contour detection",
     [](EditorPage& p) { p.drawingImport().openContourDetectionDialog(); }},
    {"camera.calibration", CommandBar::toolColumn, "grid_on", "Assistant calibration camera",
     "Camera calibration assistant", [](EditorPage& p) { p.cameraFlows().openCameraCalibration(); }},
    {"bank.open", CommandBar::toolColumn, "library_books", "Ouvrir la banque de contours",
     "Open contour bank", [](EditorPage& p) { p.contourBank().togglePanel(); }, nullptr, true},
    {"foam.view3d", CommandBar::toolColumn, "view_in_ar", "Rendu mousse 3D", "3D foam view",
     [](EditorPage& p) { p.foamPreview().openFoam3dSimulation(); }, nullptr, true},
    {"preview.view3d", CommandBar::toolColumn, "3d_rotation", "Visualisation 3D", "3D preview",
     [](EditorPage& p) { p.openWorkspace3dViewer(); }},
    {"tools.library", CommandBar::toolColumn, "", "Tableau d'outils", "Tool library",
     [](EditorPage& p) { p.toolLibraryFlow().openToolLibraryDialog(&p); }, nullptr, true},

    {"add.rect", CommandBar::addShape, "crop_square", "Ajouter rectangle", "Add rectangle",
     [](EditorPage& p) { p.addRect(); }, canDraw},
    {"add.circle", CommandBar::addShape, "radio_button_unchecked", "Ajouter cercle", "Add circle",
     [](EditorPage& p) { p.addCircle(); }, canDraw},
    {"add.line", CommandBar::addShape, "horizontal_rule", "Ajouter trait", "Add line",
     [](EditorPage& p) { p.addLine(); }, canDraw},
    {"add.path", CommandBar::addShape, "show_chart", "Ajouter path", "Add path",
     [](EditorPage& p) { p.addPath(); }, canDraw},
    {"add.text", CommandBar::addShape, "text_fields", "Ajouter texte", "Add text",
     [](EditorPage& p) { p.addText(); }, canDraw},
};
// clang-format on

}  // namespace

// The span points into a constant table that lives as long as the program, so callers may keep it.
// The commands come out in the order of the rows.
std::span<const PageCommand> pageCommands() {
    return kCommands;
}

}  // namespace quarv
