// Writing and reading a 1000-shape project, and the snapshot encode and
// compare that every controller notification pays for the undo history.
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>

#include "document/editor_controller.h"
#include "document/history_snapshot_encoder.h"
#include "document/project_reader.h"
#include "document/project_writer.h"
#include "document/tool_library.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/rect_item.h"

namespace {

using namespace quarv;

// A filled project for each benchmark to work on. The members are built in the order declared
// below: the settings file lies in `dir`, and the store, tools and reader are built on members
// above them. Destruction runs backwards, so the settings are gone before the directory is
// removed.
struct Project {
    Project()
        : settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat),
          store(settings),
          tools(controller, store),
          reader(controller, tools) {
        // Must run before the loop, which picks from the first four entries of the tool library.
        tools.ensureDefaultToolPresets();
        ShapeList& shapes = controller.document.foamPlateaus[0]->shapes;
        for (int i = 0; i < 1000; ++i) {
            // Forty shapes to a row, 25 rows: shape 41 is in column 1 of row 1, at (20.75,
            // 45.625).
            const QPointF at(10.5 + (i % 40) * 10.25, 20.125 + (i / 40) * 25.5);
            const QString id = QStringLiteral("shape_%1").arg(i, 4, 10, QLatin1Char('0'));
            ShapePtr shape;
            switch (i % 3) {
                case 0:
                    shape = std::make_shared<RectItem>(id, at, 8.5, 6.25, 1.5, i * 0.7);
                    break;
                case 1:
                    shape = std::make_shared<CircleItem>(id, at, 3.75);
                    break;
                default:
                    shape = std::make_shared<LineItem>(id, at, 7.3, false, i * 1.1);
                    break;
            }
            shape->machining.toolPresetId = controller.document.toolLibrary[i % 4].id;
            shape->machining.contourTabsMm = {at + QPointF(1, 1), at - QPointF(1, 1)};
            shapes.push_back(shape);
            // Each id joins the execution order as its shape joins the plateau, so both lists run
            // the same way.
            controller.document.executionOrderShapeIds.push_back(id);
        }
    }

    QTemporaryDir dir;
    QSettings settings;
    EditorController controller;
    ToolLibraryStore store;
    ToolLibrary tools;
    ProjectReader reader;
};

void BM_WriteProjectFile(benchmark::State& state) {
    Project project;
    for (auto _ : state) {
        const std::string text = encodeProjectFile(
            serializeProject(project.controller.document, project.controller.view));
        benchmark::DoNotOptimize(text.data());
        // The setter takes a total, not an increment, so each pass adds its size to what was set
        // before.
        state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(text.size()));
    }
}
BENCHMARK(BM_WriteProjectFile)->Unit(benchmark::kMillisecond);

void BM_ReadProjectFile(benchmark::State& state) {
    Project project;
    const QByteArray bytes = QByteArray::fromStdString(
        encodeProjectFile(serializeProject(project.controller.document, project.controller.view)));
    for (auto _ : state) {
        // The bytes go back into the project they were written from, so the first pass already
        // meets a filled document, not an empty one.
        project.reader.loadProjectFromMap(decodeProjectText(bytes));
        benchmark::DoNotOptimize(project.controller.document.foamPlateaus.data());
    }
}
BENCHMARK(BM_ReadProjectFile)->Unit(benchmark::kMillisecond);

void BM_SnapshotAndCompare(benchmark::State& state) {
    Project project;
    // The document is not edited between the encodings, and equal strings have to be compared to
    // their last byte: the full cost of finding that nothing changed.
    const std::string last =
        encodeHistorySnapshot(project.controller.document, project.controller.view);
    for (auto _ : state) {
        const std::string now =
            encodeHistorySnapshot(project.controller.document, project.controller.view);
        benchmark::DoNotOptimize(now == last);
    }
}
BENCHMARK(BM_SnapshotAndCompare)->Unit(benchmark::kMillisecond);

}  // namespace
