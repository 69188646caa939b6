// An opening that takes long shows the progress an export shows; Escape
// stops it, and the document that was open stays as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "cam/planning_progress.h"
#include "document/project_fixture.h"
#include "document/undo_history.h"
#include "page/fake_dialogs.h"
#include "page/project_file_flows.h"
#include "shapes/path_item.h"
#include "support/shown_progress.h"
#include "utils/atomic_file.h"

namespace quarv {
namespace {

// A project of thirty paths of ten thousand points: some 40 MB of text,
// read in a few tenths of a second.
QString writeLongProject(const QTemporaryDir& dir) {
    testing::DocumentFixture fixture;
    std::vector<QPointF> points;
    for (int i = 0; i < 10'000; ++i) {
        points.emplace_back(0.01 * (i % 100), 0.01 * (i / 100));
    }
    for (int k = 0; k < 30; ++k) {
        fixture.controller.shapes().push_back(
            PathItem::fromWorldPoints(QStringLiteral("path_%1").arg(k), points, false));
    }
    const QString path = dir.filePath(QStringLiteral("long.quarv"));
    EXPECT_EQ(writeFileAtomically(path,
                                  [&](const FileWriter& write) {
                                      writeProjectFile(fixture.controller.document,
                                                       fixture.controller.view, write);
                                  }),
              std::nullopt);
    return path;
}

// The page's side of an opening: a document with its history, and the Open
// button's flows over it with a progress shown at once.
struct OpeningPage {
    testing::DocumentFixture doc;
    UndoHistory history{[this] { return doc.snapshot(); },
                        [this](const Json& snapshot) { doc.reader.loadProjectFromMap(snapshot); }};
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs dialogs;
    QStringList snacks;
    ProjectFileFlows flows{PageContext{doc.controller,
                                       history,
                                       doc.tools,
                                       doc.settings,
                                       files,
                                       dialogs,
                                       {},
                                       [this](const QString& text) { snacks << text; },
                                       {}},
                           hooksShowingAtOnce()};

    static ProjectFileFlows::Hooks hooksShowingAtOnce() {
        ProjectFileFlows::Hooks hooks;
        // Shown at once: the test does not wait half a second for it.
        hooks.progressShowAfter = std::chrono::milliseconds(0);
        return hooks;
    }
};

// The document read is put in place, and its first snapshot taken, under
// the progress, which can no longer be cancelled then and says so.
TEST(ProjectOpenProgressTest, TheDocumentReadIsPutInPlaceUnderTheProgress) {
    QTemporaryDir dir;
    const QString path = writeLongProject(dir);
    OpeningPage page;
    std::vector<testing::ShownProgress> seen;
    page.doc.controller.addListener([&] {
        page.history.recordHistoryChangeIfNeeded();
        // An Escape now is too late: the opening goes to its end.
        if (const auto shown = testing::seeProgressAndPressEscape()) {
            seen.push_back(*shown);
        }
    });
    page.history.resetHistory();
    page.files.answers = {path};
    page.flows.openProjectFromFile();

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].label, QStringLiteral("Ouverture du projet : mise en place du document"));
    EXPECT_FALSE(seen[0].cancelButton);
    EXPECT_FALSE(seen[0].beats);
    EXPECT_EQ(page.snacks, QStringList{QStringLiteral("Project loaded: long.quarv")});
    EXPECT_EQ(page.doc.controller.allShapes().size(), 30u);
    EXPECT_FALSE(page.history.canUndo());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ProjectOpenProgressTest, EscapeStopsALongOpeningAndTheOpenDocumentStays) {
    QTemporaryDir dir;
    const QString path = writeLongProject(dir);
    testing::DocumentFixture doc;
    testing::buildGoldenDocument(doc);
    UndoHistory history([&doc] { return doc.snapshot(); },
                        [&doc](const Json& snapshot) { doc.reader.loadProjectFromMap(snapshot); });
    doc.controller.addListener([&history] { history.recordHistoryChangeIfNeeded(); });
    history.resetHistory();
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs dialogs;
    QStringList snacks;
    ProjectFileFlows::Hooks hooks;
    // Shown at once: the test does not wait half a second for it.
    hooks.progressShowAfter = std::chrono::milliseconds(0);
    ProjectFileFlows flows(PageContext{doc.controller,
                                       history,
                                       doc.tools,
                                       doc.settings,
                                       files,
                                       dialogs,
                                       {},
                                       [&snacks](const QString& text) { snacks << text; },
                                       {}},
                           hooks);
    const std::string before = doc.snapshot();
    const std::size_t steps = history.undoSnapshots().size();

    const testing::EscapeOnceShown escape;
    files.answers = {path};
    flows.openProjectFromFile();
    escape.noteHeard();
    const QString label = escape.label();

    EXPECT_TRUE(label.startsWith(QStringLiteral("Ouverture du projet : "))) << label.toStdString();
    EXPECT_EQ(
        snacks,
        QStringList{QString::fromUtf8("Ouverture annulée : le projet ouvert n'a pas changé.")});
    EXPECT_EQ(doc.snapshot(), before);
    EXPECT_EQ(history.undoSnapshots().size(), steps);

    // Let be, the same file opens.
    snacks.clear();
    files.answers = {path};
    flows.openProjectFromFile();
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Project loaded: long.quarv")});
    EXPECT_EQ(doc.controller.allShapes().size(), 30u);
}

}  // namespace
}  // namespace quarv
