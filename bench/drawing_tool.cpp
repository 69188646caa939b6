// Development tool: runs the drawing interchange outside the editor and
// prints the time of every step. For measuring and for checking files.
//
//   drawing_tool import <drawing.dxf|svg>... <project.quarv>
//       imports the drawing into a new project and saves it, through the
//       import and Save buttons' own code on an editor page laid out as the
//       window lays it out (offscreen; ".quarv" is added to a name without
//       it, as the Save button does); each drawing after the first onto a
//       plateau of its own, added as the plateau button adds one;
//   drawing_tool open <project.quarv>
//       opens the project through the Open button's own code on such a
//       page, and prints what the window would say of it;
//   drawing_tool export-dxf <project.quarv> <out.dxf>
//       writes the DXF of every shape of the active plateau as the export
//       button does.

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "assets/runtime_assets.h"
#include "bench_page.h"
#include "document/editor_controller.h"
#include "document/project_reader.h"
#include "drawing_road.h"
#include "dxf/dxf_exporter.h"
#include "page/dxf_export_flow.h"
#include "step_clock.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"
#include "utils/json_text.h"

namespace quarv {
namespace {

using bench::PageDocument;

int fail(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return 1;
}

int importOne(StepClock& clock, bench::DrawingRoad& road, const QString& drawingPath) {
    DrawingRead read;
    try {
        read = bench::DrawingRoad::read(drawingPath);
    } catch (const std::exception& error) {
        return fail(QStringLiteral("Import failed: ") + errorMessage(error));
    }
    clock.step(QStringLiteral("read and parse as %1: %2 shapes, %3 skipped")
                   .arg(read.svg ? QStringLiteral("SVG") : QStringLiteral("DXF"))
                   .arg(read.shapes.size())
                   .arg(read.report.skippedElements));
    try {
        road.add(read);
    } catch (const std::exception& error) {
        return fail(QStringLiteral("Import failed: ") + errorMessage(error));
    }
    clock.step(QStringLiteral("place and add"));
    if (read.shapes.empty()) {
        clock.step(QStringLiteral("Import vide: aucun contour detecte."));
    }
    return 0;
}

int importDrawings(const QStringList& drawingPaths, const QString& projectPath) {
    StepClock clock;
    bench::DrawingRoad road;
    clock.step(QStringLiteral("new project"));

    for (qsizetype i = 0; i < drawingPaths.size(); ++i) {
        if (i > 0) {
            EditorController& c = road.page.controller();
            c.addPlateau(c.workAreaMm(), std::nullopt, c.plateThicknessMm());
            clock.step(QStringLiteral("add plateau %1").arg(c.document.foamPlateaus.size()));
        }
        if (const int failed = importOne(clock, road, drawingPaths[i])) {
            return failed;
        }
    }

    if (const std::optional<QString> error = road.save(projectPath)) {
        return fail(*error);
    }
    clock.step(QStringLiteral("save ") + projectPath);
    return 0;
}

int openProject(const QString& projectPath) {
    StepClock clock;
    bench::DrawingRoad road;
    clock.step(QStringLiteral("new project"));
    const std::optional<QString> said = road.open(projectPath);
    clock.step(QStringLiteral("open: %1 shapes").arg(road.page.controller().allShapes().size()));
    if (said) {
        std::printf("%s\n", said->toUtf8().constData());
    }
    return 0;
}

int exportDxf(const QString& projectPath, const QString& outPath) {
    StepClock clock;
    PageDocument doc;
    try {
        QByteArray bytes = readProjectFile(projectPath);
        clock.step(QStringLiteral("read %1 bytes").arg(bytes.size()));
        Json root = decodeProjectText(bytes);
        // The text is let go before the shapes are made, as the window does.
        bytes = QByteArray();
        const JsonTreeRelease release(root);
        ProjectReader reader(doc.controller, doc.tools);
        reader.loadProjectFromMap(root);
    } catch (const std::exception& error) {
        return fail(QStringLiteral("Project open failed: ") + errorMessage(error));
    }
    clock.step(QStringLiteral("load"));
    const ShapeList shapes = DxfExportFlow::shapesForDxf(doc.controller.shapes());
    if (shapes.empty()) {
        clock.step(QStringLiteral("nothing to export"));
        return 0;
    }
    const std::string text = DxfExporter().exportShapes(shapes);
    clock.step(QStringLiteral("export %1 shapes, %2 bytes").arg(shapes.size()).arg(text.size()));
    if (const std::optional<QString> error =
            writeFileAtomically(outPath, QByteArray::fromStdString(text))) {
        return fail(QStringLiteral("DXF export failed: ") + *error);
    }
    clock.step(QStringLiteral("write ") + outPath);
    return 0;
}

}  // namespace
}  // namespace quarv

int main(int argc, char** argv) {
    // The page is a widget: it is laid out offscreen unless asked otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The fonts, as the window starts them: texts are outlined alike.
    quarv::loadRuntimeAssetsNow(
        quarv::findRuntimeAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR)));
    const QString command = argc == 4 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc >= 4 && QString::fromLocal8Bit(argv[1]) == QLatin1String("import")) {
        QStringList drawings;
        for (int i = 2; i + 1 < argc; ++i) {
            drawings << QString::fromLocal8Bit(argv[i]);
        }
        return quarv::importDrawings(drawings, QString::fromLocal8Bit(argv[argc - 1]));
    }
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("open")) {
        return quarv::openProject(QString::fromLocal8Bit(argv[2]));
    }
    if (command == QLatin1String("export-dxf")) {
        return quarv::exportDxf(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    std::fprintf(stderr,
                 "usage: %s import <drawing.dxf|svg>... <project.quarv>\n"
                 "       %s open <project.quarv>\n"
                 "       %s export-dxf <project.quarv> <out.dxf>\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
