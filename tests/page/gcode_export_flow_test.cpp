/*
 * Runs the GCode export from the eligible shapes to the files on disk. An export first checks the
 * shapes, then asks for the responsibility notice, the split by tool when several are in use, and
 * the location, and finally writes one or more programs and reports in one message. The fixture
 * answers the questions through fakes and collects the messages, so each test adds shapes, sets
 * the answers, calls exportGcodeAll and then compares files and messages. Expected programs come
 * from exportProgram run with a second planner.
 */
#include "page/gcode_export_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "cam/gcode_exporter.h"
#include "document/editor_controller.h"
#include "document/project_fixture.h"
#include "document/undo_history.h"
#include "file_bytes.h"
#include "page/fake_dialogs.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

using testing::FakeFileDialogs;
using testing::FakeFlowDialogs;
using testing::readFileBytes;

// Member order matters: flow is built from context(), which hands out references to the members
// above it, so flow stays last. Being last, it is also destroyed first.
struct GcodeExportFlowTest : ::testing::Test {
    QTemporaryDir dir;
    testing::DocumentFixture doc;
    EditorController& controller = doc.controller;
    // Snapshots are empty and restoring does nothing; the history is there only because the
    // context requires one.
    UndoHistory history{[] { return HistorySnapshot(); }, [](const Json&) {}};
    ToolpathPlanner planner;
    // Plans the expected programs, so that the comparison does not reuse anything held by the
    // planner under test.
    ToolpathPlanner reference;
    FakeFileDialogs files;
    FakeFlowDialogs dialogs;
    std::vector<QString> order;
    QStringList snacks;
    // The shapes are fetched through a callback at export time, so a test may add shapes or set
    // order after the fixture is built.
    GcodeExportFlow flow{context(), planner, [this] { return orderedShapes(); }};

    // The page's context over this document, with the messages collected.
    PageContext context() {
        return {controller, history, doc.tools, doc.settings,
                files,      dialogs, {},        [this](const QString& text) { snacks << text; },
                {}};
    }
    // Ids listed in order come first, in that sequence, and the remaining shapes follow in
    // document order. With shapes a, b, c and order {"c", "a"} the result is c, a, b.
    ShapeList orderedShapes() const { return orderShapesForExecution(controller.shapes(), order); }

    // With this origin a document point (x, y) becomes (x - 10, 300 - y) in the program, the Y
    // axis being turned over.
    void SetUp() override { controller.assignGcodeOriginMm(QPointF(10, 300)); }

    // Adds a rectangle cut 3 mm deep and returns it, so that a test can change it further before
    // exporting. All rectangles share one position and size; the name equals the id unless a test
    // replaces it, which is why messages can be checked against the id.
    ShapePtr addRect(const QString& id, double diameter, ToolType type = ToolType::milling) {
        auto shape = std::make_shared<RectItem>(id, QPointF(60, 60), 40, 30);
        shape->name = id;
        shape->machining.toolDiameterMm = diameter;
        shape->machining.toolType = type;
        shape->machining.depthMm = 3;
        controller.shapes().push_back(shape);
        return shape;
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Lists plain files only, sorted by name, so a folder with a program's name does not count as
    // written.
    QStringList writtenFiles() const { return QDir(dir.path()).entryList(QDir::Files); }
};

// Four shapes make three groups because the two 2 mm rectangles share a tool. Numbering follows
// the tools and not the order of adding: 2 mm is T1, 6 mm is T2, and the laser comes last as T3
// although it was added first.
TEST_F(GcodeExportFlowTest, OneProgramPerToolNumbersGroupsByToolOrder) {
    const ShapePtr laser = addRect("laser", 0.2, ToolType::laser);
    const ShapePtr six = addRect("six", 6);
    const ShapePtr two = addRect("two", 2);
    const ShapePtr twoAgain = addRect("twoAgain", 2);
    dialogs.splitAnswer = true;
    // The upper-case extension is recognised and replaced, giving job_T1.gcode and not
    // job.GCODE_T1.gcode.
    files.answers = {path("job.GCODE")};

    flow.exportGcodeAll();

    EXPECT_EQ(dialogs.responsibilityAsked, 1);
    EXPECT_EQ(dialogs.splitAsked, std::vector<int>{3});
    ASSERT_EQ(files.saveRequests.size(), 1u);
    ASSERT_EQ(files.saveRequests[0].size(), 1u);
    EXPECT_EQ(files.saveRequests[0][0].label, "GCode");
    EXPECT_EQ(files.saveRequests[0][0].extensions, QStringList{"gcode"});
    EXPECT_EQ(files.suggestedNames, std::vector<QString>{"program.gcode"});
    EXPECT_EQ(snacks, QStringList{"GCode exported: 3 fichiers."});
    EXPECT_EQ(writtenFiles(), (QStringList{"job_T1.gcode", "job_T2.gcode", "job_T3.gcode"}));

    // Each program holds its group only, with every eligible shape as context.
    const ShapeList all{laser, six, two, twoAgain};
    const QPointF origin(10, 300);
    EXPECT_EQ(
        readFileBytes(path("job_T1.gcode")),
        QByteArray::fromStdString(exportProgram(reference, {two, twoAgain}, all, origin).gcode));
    EXPECT_EQ(readFileBytes(path("job_T2.gcode")),
              QByteArray::fromStdString(exportProgram(reference, {six}, all, origin).gcode));
    EXPECT_EQ(readFileBytes(path("job_T3.gcode")),
              QByteArray::fromStdString(exportProgram(reference, {laser}, all, origin).gcode));
}

TEST_F(GcodeExportFlowTest, OneToolWritesOneProgramInExecutionOrderWithoutAsking) {
    const ShapePtr a = addRect("a", 3);
    const ShapePtr b = addRect("b", 3);
    auto circle = std::make_shared<CircleItem>("c", QPointF(150, 80), 20);
    circle->machining.toolDiameterMm = 3;
    circle->machining.depthMm = 3;
    controller.shapes().push_back(circle);
    // A feed rate of 0 makes this shape ineligible, so it must not appear among the shapes
    // written.
    addRect("off", 3)->machining.feedRateMmMin = 0;
    order = {"c", "a"};
    // No extension is given here; the flow appends .gcode, as the message and the file name below
    // show.
    files.answers = {path("job")};

    flow.exportGcodeAll();

    EXPECT_TRUE(dialogs.splitAsked.empty());
    EXPECT_EQ(snacks, QStringList{"GCode exported: " + path("job.gcode")});
    // The shapes written are the eligible ones; every shape is context.
    const ShapeList expected{circle, a, b};
    const ShapeList context{circle, a, b, controller.shapes()[2]};
    EXPECT_EQ(
        readFileBytes(path("job.gcode")),
        QByteArray::fromStdString(exportProgram(reference, expected, context, {10, 300}).gcode));
}

// An island of the pocket's contour group whose own machining is off is
// kept, as the preview shows it: no cut at depth comes within the tool
// radius plus the island's stock allowance of it, whatever the strategy.
// The window shows its busy indicator while the program is planned and
// written, not behind the question of the location, and takes it down after.
TEST_F(GcodeExportFlowTest, TheBusyIndicatorShowsWhileTheProgramIsWritten) {
    addRect("a", 3);
    // Each entry pairs the busy state with whether the file existed at that moment. The expected
    // {true, false} then {false, true} means on before the file appears and off once it is there.
    std::vector<std::pair<bool, bool>> busyAndWritten;
    const QString written = path("job.gcode");
    GcodeExportFlow busyFlow{
        context(), planner, [this] { return orderedShapes(); },
        [&](bool busy) { busyAndWritten.emplace_back(busy, QFileInfo::exists(written)); }};
    // Runs while a file dialog is open: an entry already recorded by then would mean the indicator
    // came up too early.
    files.whileAsked = [&] { EXPECT_TRUE(busyAndWritten.empty()); };
    files.answers = {written};

    busyFlow.exportGcodeAll();

    EXPECT_EQ(busyAndWritten, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    EXPECT_EQ(snacks, QStringList{"GCode exported: " + written});
}

// Reads each program back, follows the tool position move by move and measures how near every move
// below the surface comes to the island.
TEST_F(GcodeExportFlowTest, PocketKeepsClearOfAnIslandThatIsNotMachined) {
    for (const PocketStrategy strategy :
         {PocketStrategy::raster, PocketStrategy::spiralOut, PocketStrategy::continuous}) {
        SCOPED_TRACE(static_cast<int>(strategy));
        // The three strategies share one controller, so the previous round's pocket and island
        // have to go first.
        controller.shapes().clear();
        const ShapePtr pocket = addRect("pocket", 3);
        pocket->machining.area = CutArea::pocket;
        pocket->machining.pocketStrategy = strategy;
        // The common group id is what ties the circle to the pocket as its island.
        pocket->contourGroupId = QStringLiteral("g");
        auto island = std::make_shared<CircleItem>("island", QPointF(60, 60), 6);
        island->contourGroupId = QStringLiteral("g");
        island->isMachiningEnabled = false;
        island->machining.stockAllowanceMm = 0.5;
        controller.shapes().push_back(island);
        const QString file = path(QStringLiteral("island%1.gcode").arg(static_cast<int>(strategy)));
        files.answers = {file};

        flow.exportGcodeAll();

        // Island centre in machine coordinates: (60 - 10, -(60 - 300)).
        const QPointF centre(50, 240);
        // Island radius 6, tool radius 1.5 and stock allowance 0.5 add up to 8 mm; the 0.01 leaves
        // room for rounding of the written coordinates, so the limit is 7.99.
        const double keepOut = 6 + 1.5 + 0.5 - 0.01;
        int cuts = 0;
        QPointF at(0, 0);
        // Starting above the surface keeps the first move from counting as a cut.
        double z = 5;
        for (const QByteArray& line : readFileBytes(file).split('\n')) {
            if (!line.startsWith("G0") && !line.startsWith("G1")) {
                continue;
            }
            // Coordinates are modal: an axis missing from a line keeps its last value, so a line
            // with only a Z word leaves X and Y as they were.
            QPointF next = at;
            double nextZ = z;
            for (const QByteArray& word : line.split(' ')) {
                if (word.startsWith('X')) {
                    next.setX(word.mid(1).toDouble());
                } else if (word.startsWith('Y')) {
                    next.setY(word.mid(1).toDouble());
                } else if (word.startsWith('Z')) {
                    nextZ = word.mid(1).toDouble();
                }
            }
            // Both ends must lie below zero, which leaves out plunges and retracts: a move from Z
            // 5 to Z -3 is not measured.
            if (z < 0 && nextZ < 0) {
                // Distance from the centre to the segment cut.
                const QPointF d = next - at;
                const double length2 = QPointF::dotProduct(d, d);
                // Position of the nearest point along the segment, held between its ends; a move
                // without XY travel takes 0 to avoid dividing by zero. From (40, 230) to (60, 230)
                // with the centre at (50, 240), t is 200 / 400 = 0.5, the nearest point is (50,
                // 230) and the distance 10.
                const double t =
                    length2 > 0
                        ? std::clamp(QPointF::dotProduct(centre - at, d) / length2, 0.0, 1.0)
                        : 0.0;
                const QPointF nearest = at + d * t;
                ++cuts;
                EXPECT_GE(std::hypot(nearest.x() - centre.x(), nearest.y() - centre.y()), keepOut)
                    << line.toStdString();
            }
            // Updated after moves that were not measured as well, since the next segment starts
            // where this one ended.
            at = next;
            z = nextZ;
        }
        // Without this, a program with no cuts would pass the distance check unnoticed.
        EXPECT_GT(cuts, 10);
    }
}

TEST_F(GcodeExportFlowTest, ShapeNeedingTooManyPassesIsSkippedAndNamed) {
    const ShapePtr fine = addRect("fine", 3);
    const ShapePtr deep = addRect("deep", 3);
    // At 3 mm deep this asks for three million passes. The shape is dropped while the other one is
    // still written.
    deep->machining.passDepthMm = 1e-6;
    dialogs.splitAnswer = false;
    files.answers = {path("job.gcode")};

    flow.exportGcodeAll();

    EXPECT_EQ(snacks, QStringList{"GCode exported: " + path("job.gcode") +
                                  " (trop de passes, formes ignorees : deep)"});
    const QByteArray program = readFileBytes(path("job.gcode"));
    EXPECT_NE(program.indexOf("; Skip deep: too many passes\n"), -1);
    // The size bound shows that the passes were not written out before the shape was given up:
    // millions of them would take far more than 100000 bytes.
    EXPECT_LT(program.size(), 100000);
}

// In the English interface the shapes left out are named in English; the
// export's own "GCode exported: " stays as it is given.
TEST_F(GcodeExportFlowTest, SkippedShapesAreNamedInTheInterfaceLanguage) {
    addRect("fine", 3);
    const ShapePtr deep = addRect("deep", 3);
    deep->machining.passDepthMm = 1e-6;
    PageContext english = context();
    // Returns the second, English text. The fixture's own context sets no translator, and the
    // other tests see the French notice.
    english.tr = [](const QString&, const QString& text) { return text; };
    GcodeExportFlow englishFlow{english, planner, [this] { return orderedShapes(); }};
    dialogs.splitAnswer = false;
    files.answers = {path("job.gcode")};

    englishFlow.exportGcodeAll();

    EXPECT_EQ(snacks, QStringList{"GCode exported: " + path("job.gcode") +
                                  " (too many passes, shapes skipped: deep)"});
}

// A shape whose planning is over its budget (a 9 km square pocketed with a
// 0.1 mm tool) leaves the plateau's other shapes written, in one program or
// one per tool, and is named, by its id when it has no name.
TEST_F(GcodeExportFlowTest, ShapeOverItsPlanningBudgetIsSkippedAndNamed) {
    const ShapePtr base = addRect("rect_0001", 3);
    base->name = "Socle";
    const ShapePtr giant = addRect("rect_0002", 0.1);
    std::static_pointer_cast<RectItem>(giant)->widthMm = 9e6;
    std::static_pointer_cast<RectItem>(giant)->heightMm = 9e6;
    giant->machining.area = CutArea::pocket;
    struct Case {
        const char* name;
        bool perTool;
        const char* chosen;
        QString message;
    };
    // Each case writes to its own file name, because the programs are read back only after the
    // loop. The second case counts two files, one for the 0.1 mm tool and one for the 3 mm tool.
    const Case cases[] = {
        {"Geant", false, "one.gcode", "GCode exported: " + path("one.gcode")},
        {"Geant", true, "split.gcode", "GCode exported: 2 fichiers."},
        {" ", false, "unnamed.gcode", "GCode exported: " + path("unnamed.gcode")},
    };
    for (const Case& c : cases) {
        snacks.clear();
        giant->name = c.name;
        dialogs.splitAnswer = c.perTool;
        files.answers = {path(c.chosen)};
        flow.exportGcodeAll();
        // A name made only of spaces counts as no name, so the message falls back to the id.
        const QString named = QString(c.name).trimmed().isEmpty() ? giant->id() : c.name;
        EXPECT_EQ(snacks,
                  QStringList{c.message + " (trop de passes, formes ignorees : " + named + ")"});
    }
    const QByteArray one = readFileBytes(path("one.gcode"));
    EXPECT_NE(one.indexOf("; Shape rect_0001 rect\n"), -1);
    EXPECT_NE(one.indexOf("; Skip rect_0002: too many passes\n"), -1);
    // T1 is the 0.1 mm tool, whose only shape was skipped: its program is still written and holds
    // the skip comment.
    EXPECT_NE(readFileBytes(path("split_T1.gcode")).indexOf("; Skip rect_0002: too many passes\n"),
              -1);
    EXPECT_NE(readFileBytes(path("split_T2.gcode")).indexOf("; Shape rect_0001 rect\n"), -1);
}

TEST_F(GcodeExportFlowTest, ShapesWithoutToolpathAreSkippedAndNamed) {
    const ShapePtr fine = addRect("fine", 3);
    // Inside profiles of 4 mm wide rectangles: no room for these tools.
    const ShapePtr narrow = addRect("narrow", 6);
    std::static_pointer_cast<RectItem>(narrow)->widthMm = 4;
    const ShapePtr narrower = addRect("rect_0004", 8);
    std::static_pointer_cast<RectItem>(narrower)->widthMm = 4;
    narrower->name = "  ";  // named by its id
    const ShapePtr deep = addRect("deep", 3);
    deep->machining.passDepthMm = 1e-6;
    for (const ShapePtr& shape : controller.shapes()) {
        shape->machining.area = CutArea::contour;
    }
    struct Case {
        std::optional<bool> perTool;
        const char* chosen;
        QString message;
    };
    const QString notice =
        " (trop de passes, formes ignorees : deep)"
        " (aucune trajectoire, formes ignorees : narrow, rect_0004)";
    // Four files, although fine and deep both use a 3 mm diameter: their pass depths differ, which
    // puts them in separate groups. They take T1 and T2, so the 6 mm shape lands in T3, the
    // program read at the end.
    const Case cases[] = {
        {false, "one.gcode", "GCode exported: " + path("one.gcode") + notice},
        {true, "split.gcode", "GCode exported: 4 fichiers." + notice},
    };
    for (const Case& c : cases) {
        snacks.clear();
        dialogs.splitAnswer = c.perTool;
        files.answers = {path(c.chosen)};
        flow.exportGcodeAll();
        EXPECT_EQ(snacks, QStringList{c.message});
    }
    // The program text keeps its comments.
    const QByteArray program = readFileBytes(path("one.gcode"));
    EXPECT_NE(program.indexOf("; Skip narrow: no toolpath\n"), -1);
    EXPECT_NE(program.indexOf("; Skip rect_0004: no toolpath\n"), -1);
    EXPECT_NE(readFileBytes(path("split_T3.gcode")).indexOf("; Skip narrow: no toolpath\n"), -1);
}

// In a single program the shapes keep their document order, the 6 mm one first; sorting by tool
// applies only to the split.
TEST_F(GcodeExportFlowTest, SingleProgramChosenForSeveralTools) {
    const ShapePtr six = addRect("six", 6);
    const ShapePtr two = addRect("two", 2);
    dialogs.splitAnswer = false;
    files.answers = {path("all.gcode")};

    flow.exportGcodeAll();

    EXPECT_EQ(dialogs.splitAsked, std::vector<int>{2});
    EXPECT_EQ(writtenFiles(), QStringList{"all.gcode"});
    EXPECT_EQ(readFileBytes(path("all.gcode")),
              QByteArray::fromStdString(
                  exportProgram(reference, {six, two}, {six, two}, {10, 300}).gcode));
}

TEST_F(GcodeExportFlowTest, NothingEligibleIsReportedBeforeAnyDialog) {
    addRect("idle", 3)->isMachiningEnabled = false;
    flow.exportGcodeAll();
    // The message replaces the whole sequence: neither the notice nor the save dialog may appear
    // when there is nothing to write.
    EXPECT_EQ(snacks, QStringList{"Aucune forme usinable a exporter."});
    EXPECT_EQ(dialogs.responsibilityAsked, 0);
    EXPECT_TRUE(files.saveRequests.empty());
}

TEST_F(GcodeExportFlowTest, FailingVCarvePlanStopsTheExportWithTheShapeName) {
    addRect("fine", 3);
    const ShapePtr letter = addRect("letter", 6, ToolType::vBit);
    letter->name = "Lettre B";
    // A zero feed rate would otherwise just leave the shape out, yet the V-bit error is still
    // reported. It stops the whole export, including the valid shape, before any question is
    // asked.
    letter->machining.feedRateMmMin = 0;

    flow.exportGcodeAll();

    EXPECT_EQ(snacks, QStringList{QString::fromUtf8(
                          "Lettre B : Une fraise en V nécessite le mode Gravure en V.")});
    EXPECT_EQ(dialogs.responsibilityAsked, 0);
    EXPECT_TRUE(writtenFiles().isEmpty());
}

// Each case declines one question and accepts those before it. The number of save dialogs shows
// how far the flow went: 0 for the first two questions and 1 once the location is asked.
TEST_F(GcodeExportFlowTest, CancelAtAnyQuestionEndsSilently) {
    struct Case {
        const char* where;
        bool acknowledge;
        std::optional<bool> split;
        std::optional<QString> location;
        std::size_t saveDialogs;
    };
    const std::vector<Case> cases = {
        {"notice", false, true, path("x.gcode"), 0},
        {"tool choice", true, std::nullopt, path("x.gcode"), 0},
        {"save dialog", true, true, std::nullopt, 1},
    };
    // Two different tools are needed, or the tool choice would not be asked at all.
    addRect("six", 6);
    addRect("two", 2);
    for (const Case& c : cases) {
        dialogs.responsibilityAnswer = c.acknowledge;
        dialogs.splitAnswer = c.split;
        // The fake accumulates its requests, so they are cleared to count for one case alone.
        files.saveRequests.clear();
        files.answers = {c.location};
        flow.exportGcodeAll();
        EXPECT_EQ(files.saveRequests.size(), c.saveDialogs) << c.where;
        EXPECT_TRUE(snacks.isEmpty()) << c.where;
        EXPECT_TRUE(writtenFiles().isEmpty()) << c.where;
    }
}

TEST_F(GcodeExportFlowTest, WriteFailureStopsAndKeepsTheProgramsBeforeIt) {
    addRect("six", 6);
    addRect("two", 2);
    addRect("laser", 0.2, ToolType::laser);
    dialogs.splitAnswer = true;
    // A folder where the second program should go makes its write fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir("job_T2.gcode"));
    files.answers = {path("job.gcode")};

    flow.exportGcodeAll();

    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0].startsWith("GCode export failed: ")) << snacks[0].toStdString();
    // Some text has to follow the prefix, so the reason for the failure reaches the user.
    EXPECT_GT(snacks[0].size(), QString("GCode export failed: ").size());
    // T1 was complete before the failure and stays. T3 is missing because the export stops at the
    // first error instead of trying the rest.
    EXPECT_EQ(writtenFiles(), QStringList{"job_T1.gcode"});
}

TEST_F(GcodeExportFlowTest, SingleProgramIntoAMissingFolderFails) {
    addRect("six", 6);
    // The folder does not exist and is not created, so the write fails and is reported with the
    // same prefix as in the split export.
    files.answers = {path("missing/job.gcode")};
    flow.exportGcodeAll();
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0].startsWith("GCode export failed: ")) << snacks[0].toStdString();
}

TEST_F(GcodeExportFlowTest, FlowGoneWhileTheNoticeIsOpenStopsQuietly) {
    addRect("six", 6);
    auto owned =
        std::make_unique<GcodeExportFlow>(context(), planner, [this] { return orderedShapes(); });
    // Destroys the flow while its own exportGcodeAll is still waiting for the answer. When the
    // question returns, the method must notice this and leave without touching its members.
    dialogs.whileAsked = [&owned] { owned.reset(); };
    files.answers = {path("job.gcode")};
    // The call goes through a plain pointer because owned is emptied during it; raw must not be
    // used afterwards.
    GcodeExportFlow* raw = owned.get();
    raw->exportGcodeAll();
    EXPECT_TRUE(files.saveRequests.empty());
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(writtenFiles().isEmpty());
}

}  // namespace
}  // namespace quarv
