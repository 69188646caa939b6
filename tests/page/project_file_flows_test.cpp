/*
 * Runs the new, open, save and close flows over a real document and real files in a temporary
 * folder, and checks the messages, the title, the undo history and the bytes on disk. The fixture
 * joins one document, its history and the flows by callbacks: an edit that notifies the controller
 * is offered to the history, and a text the flows report lands in a list. A test first queues the
 * paths and answers the fake dialogs will give, then calls a flow, then reads the counters. File
 * answers are consumed, so a flow that reaches a file dialog with none queued sees it cancelled.
 * Close tests must also install the window guard before the first request.
 */
#include "page/project_file_flows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "document/project_fixture.h"
#include "document/undo_history.h"
#include "file_bytes.h"
#include "page/fake_dialogs.h"
#include "shapes/rect_item.h"
#include "support/fifo_watch.h"
#include "ui/app_window_close_guard.h"

namespace quarv {
namespace {

using testing::FakeFileDialogs;
using testing::FakeFlowDialogs;
using testing::FifoWatch;
using testing::readFileBytes;

// Opening with WriteOnly truncates, so writing twice to one path leaves only the second content,
// as the loop over broken files needs. The destructor of the file closes it, so the bytes can be
// read back once this returns. ASSERT_TRUE requires a function returning void.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A window control that only counts closes; it may refuse them.
struct CountingWindowControl : WindowControl {
    // Points into the fixture, because the control itself is handed over to the guard and the test
    // can no longer reach it.
    int* closes;
    bool refuse;
    CountingWindowControl(int* closeCounter, bool refuseClose)
        : closes(closeCounter), refuse(refuseClose) {}
    std::optional<QString> waitUntilReady() override { return std::nullopt; }
    std::optional<QString> setPreventClose(bool) override { return std::nullopt; }
    // The call is counted before the refusal, so a refused close still adds one. An empty result
    // means the window closed, a text is the reason it did not.
    std::optional<QString> closeWindow() override {
        ++*closes;
        return refuse ? std::optional<QString>(QStringLiteral("refused")) : std::nullopt;
    }
    void subscribe(std::function<void()>) override {}
    void unsubscribe() override {}
};

// The page's wiring around the flows: the history records a step after every
// notification, messages and rebuilds are collected.
class ProjectFileFlowsTest : public ::testing::Test {
  protected:
    // The flows are given objects declared before them, already built at this point. The messages,
    // the language and the counters are declared after them, so the callbacks may run only once
    // construction is over.
    ProjectFileFlowsTest()
        : history([this] { return doc.snapshot(); },
                  [this](const Json& snapshot) { doc.reader.loadProjectFromMap(snapshot); }),
          flows(
              PageContext{doc.controller, history, doc.tools, doc.settings, files, dialogs,
                          [this](const QString& french, const QString& english) {
                              // The language is read at each call, so a test can switch it halfway
                              // and ask the same flows again.
                              return inEnglish ? english : french;
                          },
                          [this](const QString& text) { snacks << text; }, [this] { ++rebuilds; }},
              {[this] { ++transientResets; },
               [] {
                   // Values that a new project must show again: a work area of 600 by 400 and a
                   // travel speed of 5000.
                   return MachineDefaults{MachineProfile::custom, QSizeF(600, 400), 5000};
               },
               {}}) {
        // The document is built before the listener is added, so building it records no step. The
        // reset then takes the finished document as the saved state the tests start from.
        testing::buildGoldenDocument(doc);
        doc.controller.addListener([this] { history.recordHistoryChangeIfNeeded(); });
        history.resetHistory();
    }
    // The guard holds a pointer to the closes counter, so it is removed while the fields still
    // exist. It runs after each test, whether or not that test installed a guard.
    ~ProjectFileFlowsTest() override { removeAppWindowCloseGuard(); }

    void installGuard(bool refuseClose = false) {
        installAppWindowCloseGuard(std::make_unique<CountingWindowControl>(&closes, refuseClose));
    }
    QString path(const QString& name) const { return tmp.filePath(name); }
    // Translating the shape tells nobody; it is the refresh that notifies the listener and lets
    // the history record the step. Without it the document would have changed with no unsaved
    // change known.
    void moveFirstShape() {
        doc.controller.document.foamPlateaus[0]->shapes.front()->translate(QPointF(5, 0));
        doc.controller.refresh();
    }

    // Deleted with all its files when the fixture goes. Declared first, so it is destroyed last,
    // after the flows that write into it.
    QTemporaryDir tmp;
    testing::DocumentFixture doc;
    UndoHistory history;
    FakeFileDialogs files;
    FakeFlowDialogs dialogs;
    // Must stay below the document, the history and the fake dialogs, which its initialiser hands
    // over.
    ProjectFileFlows flows;
    QStringList snacks;
    bool inEnglish = false;
    int rebuilds = 0;
    int transientResets = 0;
    int closes = 0;
};

TEST_F(ProjectFileFlowsTest, NewProjectStartsFromTheMachineDefaults) {
    EditorController& c = doc.controller;
    // A copy, not a reference: the document it comes from is about to be started afresh.
    const std::vector<ToolPreset> library = c.document.toolLibrary;
    // This and the next lines move each setting away from its default, so the checks below cannot
    // pass on a flow that leaves them alone: a thickness of 30 must become 18, and a grid step of
    // 5 must become 10.
    c.addPlateau(QSizeF(200, 100), std::nullopt, 30);
    doc.controller.document.executionOrderShapeIds = {"rect_0001"};
    c.view.gridStepMm = 5;
    c.view.showShapeNames = true;
    c.view.cameraInitialized = true;

    flows.newProject();

    EXPECT_EQ(dialogs.newProjectAsked, 1);
    EXPECT_EQ(transientResets, 1);
    ASSERT_EQ(c.document.foamPlateaus.size(), 1u);
    EXPECT_EQ(c.document.foamPlateaus[0]->id, "plateau_1");
    EXPECT_EQ(c.document.foamPlateaus[0]->name, "Plateau 1");
    EXPECT_EQ(c.view.activePlateauId, QString("plateau_1"));
    EXPECT_TRUE(c.allShapes().empty());
    EXPECT_TRUE(c.view.selection.empty());
    EXPECT_EQ(c.workAreaMm(), QSizeF(600, 400));
    // The origin sits at x 0 and at the full height of the work area, so an area of 600 by 400
    // gives (0, 400).
    EXPECT_EQ(c.gcodeOriginMm(), QPointF(0, 400));
    EXPECT_EQ(c.plateThicknessMm(), 18);
    EXPECT_EQ(c.document.maxTravelSpeedMmMin, 5000);
    EXPECT_EQ(c.view.gridStepMm, 10);
    EXPECT_FALSE(c.view.showShapeNames);
    EXPECT_FALSE(c.view.cameraInitialized);
    EXPECT_EQ(c.view.ppm, 2);
    // An identifier left here would name a shape that the new project no longer has.
    EXPECT_TRUE(doc.controller.document.executionOrderShapeIds.empty());
    // The tools are kept across projects, unlike the rest of the document.
    EXPECT_EQ(c.document.toolLibrary.size(), library.size());
    // The step back to the former document is gone: a new project starts its own history.
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.hasUnsavedProjectChanges());
    EXPECT_EQ(flows.projectTitle(), "Projet non enregistre");
    inEnglish = true;
    EXPECT_EQ(flows.projectTitle(), "Unsaved project");
}

TEST_F(ProjectFileFlowsTest, NewProjectAsksOnlyWhenSomethingWouldBeLost) {
    EditorController& c = doc.controller;
    flows.newProject();
    ASSERT_EQ(dialogs.newProjectAsked, 1);
    // Empty and saved: no question.
    dialogs.newProjectAsked = 0;
    // The fake counts add up over calls, so they go back to zero to make the next checks speak of
    // the next call alone.
    transientResets = 0;
    flows.newProject();
    EXPECT_EQ(dialogs.newProjectAsked, 0);
    // The transient state is reset even when no question is asked, since the project is replaced
    // all the same.
    EXPECT_EQ(transientResets, 1);
    transientResets = 0;

    // A shape on a plateau that is not the active one.
    const PlateauPtr second = c.addPlateau(QSizeF(200, 100), std::nullopt, 30);
    // Put straight into the plateau, without a notification. The reset below makes it part of the
    // saved state, so the shape alone can be the reason for the question, not an unsaved change.
    second->shapes.push_back(std::make_shared<RectItem>("rect_0009", QPointF(10, 10), 5, 5));
    c.activatePlateau(c.document.foamPlateaus[0], false);
    history.resetHistory();
    ASSERT_NE(c.view.activePlateauId, second->id);
    dialogs.newProjectAnswer = false;
    flows.newProject();
    EXPECT_EQ(dialogs.newProjectAsked, 1);
    EXPECT_EQ(c.document.foamPlateaus.size(), 2u);
    // A declined question must stop the flow before it touches anything, the transient state
    // included.
    EXPECT_EQ(transientResets, 0);

    // Unsaved changes without any shape.
    c.document.foamPlateaus.pop_back();
    // With the second plateau gone there is no shape left, and the reset makes that the saved
    // state. The grid step is then the only thing that could be lost.
    history.resetHistory();
    c.setGridStepMm(20);
    ASSERT_TRUE(history.hasUnsavedProjectChanges());
    flows.newProject();
    // Counted since the earlier question: one for the shape, one for the grid step. The answer is
    // still no, so the step of 20 stays.
    EXPECT_EQ(dialogs.newProjectAsked, 2);
    EXPECT_EQ(c.view.gridStepMm, 20);
}

TEST_F(ProjectFileFlowsTest, SaveNamesTheFileAndTheTitle) {
    // The name typed in the dialog, the file that must appear on disk, and the title shown
    // afterwards.
    struct Case {
        QString chosen;
        QString written;
        QString title;
    };
    // The ending qrv is replaced by quarv, while quarv in capitals is kept as typed. A foreign
    // ending stays part of the name, so wing.txt gives wing.txt.quarv and the title wing.txt. A
    // name of blanks alone is written as it is but titled program.
    const std::vector<Case> cases = {
        {"wing.QRV", "wing.quarv", "wing"},
        {"wing.QUARV", "wing.QUARV", "wing"},
        {"wing.txt", "wing.txt.quarv", "wing.txt"},
        {"   .quarv", "   .quarv", "program"},
    };
    for (const Case& c : cases) {
        // Each pass starts with an unsaved change, otherwise the check that none is left would
        // hold before the save.
        moveFirstShape();
        files.answers = {path(c.chosen)};
        snacks.clear();
        EXPECT_TRUE(flows.saveProjectToFile()) << c.chosen.toStdString();
        EXPECT_TRUE(QFile::exists(path(c.written))) << c.written.toStdString();
        EXPECT_EQ(flows.projectTitle(), c.title);
        EXPECT_EQ(snacks, QStringList{"Project saved: " + path(c.written)});
        EXPECT_FALSE(history.hasUnsavedProjectChanges());
    }
    ASSERT_FALSE(files.saveRequests.empty());
    // The first request is the one made while the project had no file yet, hence the generic name
    // suggested.
    EXPECT_EQ(files.saveRequests[0].size(), 1u);
    EXPECT_EQ(files.saveRequests[0][0].label, "QUARV Project");
    EXPECT_EQ(files.saveRequests[0][0].extensions, QStringList{"quarv"});
    EXPECT_EQ(files.suggestedNames[0], "project.quarv");
}

TEST_F(ProjectFileFlowsTest, SavedFileIsTheIndentedDocumentAndOpensAgain) {
    files.answers = {path("plan.quarv")};
    ASSERT_TRUE(flows.saveProjectToFile());
    const QByteArray bytes = readFileBytes(path("plan.quarv"));
    const Json saved = decodeProjectText(bytes);
    // Decoding the file and encoding it again must give the same bytes, layout included. The time
    // of saving is inside the decoded value, so it cannot make the two differ.
    EXPECT_EQ(bytes.toStdString(), encodeProjectFile(saved));
    EXPECT_TRUE(saved.contains("savedAt"));
    EXPECT_TRUE(saved["canvas"].contains("ppm"));
    const std::string before = doc.snapshot();

    dialogs.newProjectAnswer = true;
    // Empties the document first, so the snapshot compared after the opening can only match if the
    // file brought everything back.
    flows.newProject();
    ASSERT_TRUE(doc.controller.allShapes().empty());
    files.answers = {path("plan.quarv")};
    snacks.clear();
    flows.openProjectFromFile();

    EXPECT_EQ(snacks, QStringList{"Project loaded: plan.quarv"});
    EXPECT_EQ(doc.snapshot(), before);
    EXPECT_EQ(flows.projectTitle(), "plan");
    // Opening starts a new history: undo cannot lead back to the project that was open before.
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.hasUnsavedProjectChanges());
    ASSERT_EQ(files.openRequests.size(), 1u);
    EXPECT_EQ(files.openRequests[0][0].label, "QUARV Project");
    // Opening accepts qrv as well, an ending that the save dialog does not offer.
    EXPECT_EQ(files.openRequests[0][0].extensions, (QStringList{"quarv", "qrv"}));
}

// A file saved before the bounds opens whole: its values beyond them come
// back at their bounds, named in the one message of the opening, and the
// project saved from it opens again without a word.
TEST_F(ProjectFileFlowsTest, OldFileWithValuesBeyondTheirBoundsOpensAndNamesThem) {
    // Four values lie past their limits: a feed rate, a tool diameter close to zero, a position
    // and a width. The circle has no name, so the message must fall back on its identifier, while
    // the two rectangles are called by their names.
    writeAll(path("old.quarv"),
             R"({"canvas":{"workArea":{"width":420,"height":650}},"shapes":[)"
             R"({"type":"circle","id":"circle_5926","machining":{"feedRateMmMin":300001,)"
             R"("toolDiameterMm":1e-320}},)"
             R"({"type":"rect","id":"rect_0002","name":"Loin","position":{"x":2e7,"y":0},)"
             R"("isMachiningEnabled":false},)"
             R"({"type":"rect","id":"rect_0003","name":"Immense","widthMm":3e8}]})");
    // The file is opened twice, once per language. Opening does not rewrite it, so the second pass
    // must find the same values and name them again.
    for (const bool english : {false, true}) {
        inEnglish = english;
        files.answers = {path("old.quarv")};
        dialogs.openProjectAnswer = true;
        snacks.clear();
        flows.openProjectFromFile();
        // One message holds everything. The fields follow the order of the flow, not of the file:
        // the diameter comes before the feed rate although the file gives the feed rate first.
        EXPECT_EQ(snacks,
                  QStringList{english ? "Project loaded: old.quarv. Out-of-range values brought "
                                        "to their limit: circle_5926 (Tool diameter, "
                                        "Feed rate), Loin (Position), Immense (Size)."
                                      : "Project loaded: old.quarv. Valeurs hors limites "
                                        "ramenees a leur limite : circle_5926 (Diametre outil, "
                                        "Vitesse avance), Loin (Position), Immense (Taille)."});
        EXPECT_EQ(doc.controller.allShapes().size(), 3u);
        EXPECT_EQ(flows.projectTitle(), "old");
        // Bringing values to their limits belongs to the opening and leaves no step to undo.
        EXPECT_FALSE(history.canUndo());
    }
    const std::string opened = doc.snapshot();
    files.answers = {path("again.quarv")};
    // The save writes the values already brought to their limits, so opening the copy has nothing
    // left to name.
    ASSERT_TRUE(flows.saveProjectToFile());
    files.answers = {path("again.quarv")};
    snacks.clear();
    flows.openProjectFromFile();
    EXPECT_EQ(snacks, QStringList{"Project loaded: again.quarv"});
    EXPECT_EQ(doc.snapshot(), opened);
}

TEST_F(ProjectFileFlowsTest, OpenAsksFirstOnlyWhenThereAreUnsavedChanges) {
    files.answers = {path("plan.quarv")};
    ASSERT_TRUE(flows.saveProjectToFile());
    const std::string saved = doc.snapshot();

    // Saved work: opened without a question.
    files.answers = {path("plan.quarv")};
    flows.openProjectFromFile();
    EXPECT_EQ(dialogs.openProjectAsked, 0);
    EXPECT_EQ(files.openRequests.size(), 1u);

    // Unsaved work kept when the question is declined, still undoable.
    moveFirstShape();
    const std::string edited = doc.snapshot();
    dialogs.openProjectAnswer = false;
    files.answers = {path("plan.quarv")};
    flows.openProjectFromFile();
    EXPECT_EQ(dialogs.openProjectAsked, 1);
    // The question comes before the file dialog, so declining it leaves the count of open requests
    // at one.
    EXPECT_EQ(files.openRequests.size(), 1u);
    EXPECT_EQ(doc.snapshot(), edited);
    EXPECT_TRUE(history.canUndo());

    dialogs.openProjectAnswer = true;
    // The declined opening never reached the file dialog, so the path queued for it is still there
    // and serves this call.
    flows.openProjectFromFile();
    EXPECT_EQ(dialogs.openProjectAsked, 2);
    EXPECT_EQ(files.openRequests.size(), 2u);
    EXPECT_EQ(doc.snapshot(), saved);
}

TEST_F(ProjectFileFlowsTest, CancelledDialogsChangeNothing) {
    moveFirstShape();
    // No path is queued, which the fake dialog treats as cancelled. The save then returns false
    // without a message, since cancelling is not an error.
    EXPECT_FALSE(flows.saveProjectToFile());
    flows.openProjectFromFile();
    EXPECT_TRUE(snacks.isEmpty());
    EXPECT_TRUE(history.hasUnsavedProjectChanges());
    EXPECT_EQ(flows.projectTitle(), "Projet non enregistre");
}

TEST_F(ProjectFileFlowsTest, FailedSaveKeepsTheOldFileAndReportsTheError) {
    files.answers = {path("plan.quarv")};
    ASSERT_TRUE(flows.saveProjectToFile());
    moveFirstShape();

    // A missing folder, and a name at the length limit whose temporary file
    // cannot be made: the existing file there must come through untouched.
    const QString longName = QString(245, QLatin1Char('w')) + ".quarv";
    writeAll(path(longName), "{\"old\": true}");
    for (const QString& target : {path("missing/plan.quarv"), path(longName)}) {
        files.answers = {target};
        snacks.clear();
        EXPECT_FALSE(flows.saveProjectToFile());
        ASSERT_EQ(snacks.size(), 1);
        EXPECT_TRUE(snacks[0].startsWith("Save failed: ")) << snacks[0].toStdString();
        // The title still comes from the last save that succeeded, and the move made after it
        // still counts as unsaved.
        EXPECT_EQ(flows.projectTitle(), "plan");
        EXPECT_TRUE(history.hasUnsavedProjectChanges());
    }
    EXPECT_EQ(readFileBytes(path(longName)), QByteArray("{\"old\": true}"));
}

TEST_F(ProjectFileFlowsTest, BrokenFilesFailToOpenAndKeepTitleAndHistory) {
    // The first field only labels a failing case; the last is a text the error must contain.
    struct Case {
        const char* what;
        QByteArray bytes;
        QString inMessage;
    };
    // The cases fail at different stages. In the second, the byte C3 announces a two-byte
    // character but 28 cannot continue one. The last is valid JSON and is refused for the format
    // it declares.
    const std::vector<Case> cases = {
        {"list root", "[1, 2]", "Invalid project root."},
        {"invalid UTF-8", "{\"name\": \"caf\xC3\x28\"}", ""},
        {"truncated JSON", "{\"shapes\": [", ""},
        {"empty file", "", ""},
        {"foreign format", "{\"format\": \"other\"}", ""},
    };
    files.answers = {path("kept.quarv")};
    ASSERT_TRUE(flows.saveProjectToFile());
    // Gives the history a step and the document a change that a failed opening could lose; both
    // are compared after every case.
    moveFirstShape();
    const std::size_t undoSteps = history.undoSnapshots().size();
    const std::string before = doc.snapshot();
    for (const Case& c : cases) {
        writeAll(path("broken.quarv"), c.bytes);
        files.answers = {path("broken.quarv")};
        snacks.clear();
        flows.openProjectFromFile();
        ASSERT_EQ(snacks.size(), 1) << c.what;
        EXPECT_TRUE(snacks[0].startsWith("Project open failed: ")) << c.what;
        // The prefix alone is not enough: some reason must follow it.
        EXPECT_GT(snacks[0].size(), QString("Project open failed: ").size()) << c.what;
        EXPECT_TRUE(snacks[0].contains(c.inMessage)) << c.what;
        EXPECT_EQ(flows.projectTitle(), "kept") << c.what;
        EXPECT_EQ(history.undoSnapshots().size(), undoSteps) << c.what;
        EXPECT_EQ(doc.snapshot(), before) << c.what;
    }
    // A path that does not exist must be reported in the same way as a file that cannot be read.
    files.answers = {path("absent.quarv")};
    snacks.clear();
    flows.openProjectFromFile();
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0].startsWith("Project open failed: "));
}

// A pipe would hold the page until someone writes into it, a device like
// /dev/zero would be read until memory runs out: both are refused before
// they are opened, behind a link too, in reading and in writing.
TEST_F(ProjectFileFlowsTest, AnythingButARegularFileIsRefusedUnopened) {
    files.answers = {path("kept.quarv")};
    ASSERT_TRUE(flows.saveProjectToFile());
    moveFirstShape();
    const std::size_t undoSteps = history.undoSnapshots().size();
    // Set up before any flow runs and asked once at the end, so it covers the openings and the
    // saves together.
    const FifoWatch watch(path("pipe.quarv"));
    ASSERT_TRUE(watch.made());
    ASSERT_TRUE(QFile::link(path("pipe.quarv"), path("link.quarv")));
    ASSERT_TRUE(QFile::link("/dev/zero", path("zero.quarv")));
    // A folder may carry the project ending too, so the name alone cannot tell what a path is.
    ASSERT_TRUE(QDir().mkpath(path("folder.quarv")));

    for (const char* name : {"pipe.quarv", "link.quarv", "zero.quarv", "folder.quarv"}) {
        files.answers = {path(name)};
        snacks.clear();
        flows.openProjectFromFile();
        // The same exact text for all four shows that the kind of file was the reason, not a read
        // that failed later.
        EXPECT_EQ(snacks, QStringList{"Project open failed: Not a regular file"}) << name;
        EXPECT_EQ(flows.projectTitle(), "kept") << name;
        EXPECT_EQ(history.undoSnapshots().size(), undoSteps) << name;
    }
    for (const char* name : {"pipe.quarv", "link.quarv"}) {
        files.answers = {path(name)};
        snacks.clear();
        EXPECT_FALSE(flows.saveProjectToFile()) << name;
        EXPECT_EQ(snacks, QStringList{"Save failed: Not a regular file"}) << name;
        EXPECT_EQ(flows.projectTitle(), "kept") << name;
    }
    EXPECT_FALSE(watch.touched());
}

TEST_F(ProjectFileFlowsTest, CloseRequestQuitsOnlyWhenTheUserChoosesTo) {
    installGuard();
    // Dismissed, then cancelled: the window stays and the flag is cleared.
    flows.handleAppWindowCloseRequest();
    dialogs.closeAnswer = ProjectCloseAction::cancel;
    flows.handleAppWindowCloseRequest();
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(flows.closeRequestInProgress());
    // One entry per question, holding whether the dialog was told of unsaved changes. Nothing was
    // edited yet, so both are false.
    EXPECT_EQ(dialogs.closeAskedUnsaved, (std::vector<bool>{false, false}));

    // Save and quit with a cancelled save dialog keeps the window open, and
    // the next request asks again.
    moveFirstShape();
    dialogs.closeAnswer = ProjectCloseAction::save;
    // No path is queued, so the save is cancelled. Closing here would lose the move just made.
    flows.handleAppWindowCloseRequest();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(files.saveRequests.size(), 1u);

    // Save and quit with a location writes the file, then closes.
    files.answers = {path("last.quarv")};
    flows.handleAppWindowCloseRequest();
    // The last two requests came after the move, so they add two true entries. That the fourth was
    // asked at all shows that the cancelled save had ended the third.
    EXPECT_EQ(dialogs.closeAskedUnsaved, (std::vector<bool>{false, false, true, true}));
    EXPECT_TRUE(QFile::exists(path("last.quarv")));
    EXPECT_EQ(snacks, QStringList{"Project saved: " + path("last.quarv")});
    EXPECT_EQ(flows.projectTitle(), "last");
    EXPECT_EQ(closes, 1);
}

TEST_F(ProjectFileFlowsTest, QuitWithoutSavingClosesAndRequestsDuringTheDialogAreIgnored) {
    installGuard();
    dialogs.closeAnswer = ProjectCloseAction::discard;
    // Runs while the first request waits for its answer. The nested request must return at once;
    // otherwise a second question would open over the first.
    dialogs.whileAsked = [this] {
        EXPECT_TRUE(flows.closeRequestInProgress());
        flows.handleAppWindowCloseRequest();
    };
    flows.handleAppWindowCloseRequest();
    EXPECT_EQ(dialogs.closeAskedUnsaved.size(), 1u);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(flows.closeRequestInProgress());
}

TEST_F(ProjectFileFlowsTest, RefusedCloseIsReportedInTheInterfaceLanguage) {
    installGuard(true);
    dialogs.closeAnswer = ProjectCloseAction::discard;
    // The refusal ends this request, so the one below is handled afresh and reported again, this
    // time in English.
    flows.handleAppWindowCloseRequest();
    inEnglish = true;
    flows.handleAppWindowCloseRequest();
    EXPECT_EQ(snacks, (QStringList{"Impossible de fermer Quarv : refused",
                                   "Could not close Quarv: refused"}));
    EXPECT_FALSE(flows.closeRequestInProgress());
}

TEST_F(ProjectFileFlowsTest, FlowsGoneWhileTheCloseDialogIsOpenCloseNothing) {
    installGuard();
    // Built apart from those of the fixture, so that the test can destroy them halfway. Their
    // messages go to the same list, where a late one would be seen.
    auto owned = std::make_unique<ProjectFileFlows>(
        PageContext{doc.controller,
                    history,
                    doc.tools,
                    doc.settings,
                    files,
                    dialogs,
                    {},
                    [this](const QString& text) { snacks << text; },
                    {}},
        ProjectFileFlows::Hooks{});
    dialogs.closeAnswer = ProjectCloseAction::discard;
    // Destroys the flows from inside their own dialog, as when the page goes away while the
    // question is open.
    dialogs.whileAsked = [&owned] { owned.reset(); };
    // The call goes through a plain pointer because the owner is emptied during it. The pointer is
    // dangling afterwards and must not be used again.
    ProjectFileFlows* raw = owned.get();
    raw->handleAppWindowCloseRequest();
    // The answer was to quit without saving, but the flows that asked are gone, so nothing may act
    // on it.
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(snacks.isEmpty());
}

}  // namespace
}  // namespace quarv
