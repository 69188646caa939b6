/*
 * Exercises the contour bank flow against a real document and real bank files, with the dialogs
 * replaced by queued answers and the messages collected in a list. A folder change shows in memory
 * at once, while its file is written in the background and its message follows the write, so the
 * checks go through helpers that wait for the writes before they read messages or files. The tests
 * go from loading at start-up, with banks that are missing, damaged or refused, through folder and
 * entry changes, to the static helpers for previews and folder paths.
 */
#include "page/contour_bank_flow.h"

#include <gtest/gtest.h>

#include <QDir>

#include <QFile>
#include <QTest>
#include <deque>

#include "document/project_fixture.h"
#include "document/qt_print.h"
#include "document/undo_history.h"
#include "file_bytes.h"
#include "page/fake_dialogs.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"
#include "support/fifo_watch.h"

namespace quarv {
namespace {

using testing::FakeFileDialogs;
using testing::FakeFlowDialogs;
using testing::FifoWatch;
using testing::readFileBytes;
using testing::writeFileBytes;

// The bank operations over a real document, with recorded messages and
// dialogs answered from queues.
class ContourBankFlowTest : public ::testing::Test {
  protected:
    // The undo history takes its snapshots from the fixture and restores them through the
    // fixture's reader. The lambdas capture `this` and some use members declared after `flow`,
    // such as `entryAnswers` and `confirmAnswer`, so they may not be called until construction has
    // ended.
    ContourBankFlowTest()
        : history([this] { return fx.snapshot(); },
                  [this](const Json& snapshot) { fx.reader.loadProjectFromMap(snapshot); }),
          context{fx.controller,
                  history,
                  fx.tools,
                  fx.settings,
                  files,
                  questions,
                  [this](const QString& fr, const QString& en) { return english ? en : fr; },
                  [this](const QString& text) { messages.push_back(text); },
                  [this] { ++rebuilds; }},
          flow(context, {[this](int count, const ContourBankEntry* initial, const QString& name) {
                             asked.push_back({count, initial != nullptr, name});
                             std::optional<ContourBankEntryMetadata> answer;
                             // An empty queue returns no metadata, which stands for the user
                             // cancelling the form. A test that expects a save must queue an
                             // answer first.
                             if (!entryAnswers.empty()) {
                                 answer = entryAnswers.front();
                                 entryAnswers.pop_front();
                             }
                             return answer;
                         },
                         [this](const QString& title, const QString& text) {
                             // Title and text are recorded as one string, "title | text", so a
                             // single comparison checks both.
                             confirmations.push_back(title + QStringLiteral(" | ") + text);
                             return confirmAnswer;
                         },
                         [this] { return projectBaseName; },
                         {},
                         {},
                         {},
                         {},
                         {}}) {}

    QString path(const char* name) const { return fx.dir.filePath(QString::fromLatin1(name)); }

    // The messages shown so far, once the background writes are done.
    const std::vector<QString>& shown() {
        // Without the wait a test could look at the list before the message of its last change has
        // arrived. A test that means to see the state before the write reads `messages` directly.
        flow.waitForWrites();
        return messages;
    }

    // The bank in file `name`, once the background writes are done.
    ContourBankFile stored(const char* name) {
        flow.waitForWrites();
        // A new store reads the file from disk, so the result shows what was written and not what
        // the flow holds in memory.
        return ContourBankStore().load(path(name));
    }

    // Makes `file` the active bank, holding `bank`.
    void activate(const QString& file, const ContourBankFile& bank) {
        ContourBankStore().save(file, bank);
        flow.loadContourBankFromPath(file);
        // Loading announces itself; clearing here lets a test count its own messages from zero.
        messages.clear();
    }

    static ContourBankFile bankWithFolders(std::initializer_list<const char*> paths) {
        ContourBankFile bank;
        for (const char* p : paths) {
            bank.folders.push_back(ContourBankFolder{QString::fromUtf8(p), {}, {}});
        }
        // Passing the list through the flow with no new path fills in missing parents: "x/a" and
        // "y" become the three folders "x", "x/a" and "y".
        bank.folders = ContourBankFlow::foldersWithPath(bank.folders, QString(), {});
        return bank;
    }

    // The name is derived from the id, so "e2" is shown to the user as "Gabarit e2". The entry has
    // no shapes, and an empty folder means the root.
    static ContourBankEntry entry(const char* id, const char* folder = "") {
        ContourBankEntry e;
        e.id = QString::fromLatin1(id);
        e.name = QStringLiteral("Gabarit ") + e.id;
        e.folderPath = QString::fromUtf8(folder);
        return e;
    }

    // Keeps the order of the bank, so comparing the result also checks how the folders are sorted.
    std::vector<QString> folderPaths() const {
        std::vector<QString> paths;
        for (const ContourBankFolder& f : flow.bank().folders) {
            paths.push_back(f.path);
        }
        return paths;
    }

    // One request for the entry form. `editing` is true when an existing entry was passed in and
    // false when a new one is being saved; `name` is the name proposed.
    struct Asked {
        int count;
        bool editing;
        QString name;
    };

    // Members are built in this order: `context` takes the fixture, the history and the fake
    // dialogs, and `flow` takes `context`, so those have to stay above it.
    testing::DocumentFixture fx;
    UndoHistory history;
    FakeFileDialogs files;
    FakeFlowDialogs questions;
    std::vector<QString> messages;
    int rebuilds = 0;
    PageContext context;
    ContourBankFlow flow;
    std::deque<ContourBankEntryMetadata> entryAnswers;
    std::vector<Asked> asked;
    bool confirmAnswer = true;
    QString projectBaseName;
    std::vector<QString> confirmations;
    // The interface language of the context's `tr`.
    bool english = false;
};

TEST_F(ContourBankFlowTest, StartUpLoadsTheRememberedBankSilently) {
    ContourBankFile bank = bankWithFolders({"a"});
    bank.entries.push_back(entry("e1", "a"));
    ContourBankStore().save(path("atelier.bqv"), bank);
    // The blanks around the remembered path must be trimmed, or the file would not be found.
    fx.settings.setValue(ContourBankFlow::kPathPreference,
                         QStringLiteral("  ") + path("atelier.bqv") + QStringLiteral(" "));
    flow.initContourBank();
    // Read in the background and applied from the event loop.
    EXPECT_TRUE(flow.startupLoadPending());
    EXPECT_FALSE(flow.bankPath());
    // The wait runs the event loop, which is what applies the bank that was read. Until then the
    // path is still unset, as checked just above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow.startupLoadPending(); }, 5000));
    EXPECT_EQ(flow.bankPath(), path("atelier.bqv"));
    ASSERT_EQ(flow.bank().entries.size(), 1u);
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(flow.writesBlocked());
}

// An entry whose stored shapes are no objects opens without them: the bank
// says so once, in the interface language, and keeps its file.
TEST_F(ContourBankFlowTest, ShapesLeftOutOnReadingAreSaidOnce) {
    const QString file = path("vides.bqv");
    // Four shapes are no objects: three empty arrays in "e1" and one in "e2". The object with type
    // "x" is not counted.
    const QByteArray stored = ContourBankStore().encodeStoragePayload(
        R"({"format": "bqv", "entries": [{"id": "e1", "shapes": [[], [], [], {"type": "x"}]},)"
        R"( {"id": "e2", "shapes": [[]]}]})");
    ASSERT_TRUE(writeFileBytes(file, stored));
    fx.settings.setValue(ContourBankFlow::kPathPreference, file);

    flow.initContourBank();
    // Choosing a folder finishes the pending load first, so the entries can be checked without
    // running the event loop here.
    flow.setContourBankFolder(QString());
    ASSERT_EQ(flow.bank().entries.size(), 2u);
    EXPECT_EQ(shown(), std::vector<QString>{QStringLiteral(
                           "Banque de traces: 4 formes illisibles laissees de cote.")});
    // Leaving shapes out happens in memory; reading alone must not write the reduced bank back.
    EXPECT_EQ(readFileBytes(file), stored);

    english = true;
    messages.clear();
    // An explicit load has a message of its own, and the notice about the shapes is joined to it,
    // so one message is still expected.
    flow.loadContourBankFromPath(file);
    EXPECT_EQ(shown(),
              std::vector<QString>{QStringLiteral("Banque de traces chargee: ") + file +
                                   QStringLiteral(" Contour bank: 4 unreadable shapes left out.")});
    EXPECT_EQ(readFileBytes(file), stored);
}

TEST_F(ContourBankFlowTest, RememberedMissingFileStartsEmptyOnThatPath) {
    fx.settings.setValue(ContourBankFlow::kPathPreference, path("absent.bqv"));
    flow.initContourBank();
    // This wait also completes the pending start-up load, without which the path would still be
    // unset on the next line.
    flow.waitForWrites();
    EXPECT_EQ(flow.bankPath(), path("absent.bqv"));
    EXPECT_TRUE(flow.bank().entries.empty());
    EXPECT_TRUE(shown().empty());

    // Nothing stands in the way of the first write.
    flow.createContourBankFolder(QStringLiteral("Moules"));
    EXPECT_EQ(shown(), std::vector<QString>{QStringLiteral("Dossier cree: Moules")});
    EXPECT_EQ(stored("absent.bqv").folders.size(), 1u);
}

TEST_F(ContourBankFlowTest, BankThatFailedToLoadIsNeverWrittenOver) {
    const QString file = path("abime.bqv");
    // The prefix is that of an encoded bank but the rest can't be decoded, so the load fails on
    // the content and not on a missing file.
    writeFileBytes(file, "BQV1:@@ not base64 @@\n");
    const QByteArray original = readFileBytes(file);
    fx.settings.setValue(ContourBankFlow::kPathPreference, file);

    flow.initContourBank();
    flow.waitForWrites();
    // The path is kept although the load failed. What tells this empty bank from a new one is the
    // block on writes, without which the next change would replace the damaged file with an almost
    // empty bank.
    EXPECT_EQ(flow.bankPath(), file);
    EXPECT_TRUE(flow.bank().entries.empty());
    EXPECT_TRUE(flow.writesBlocked());
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].startsWith(
        QStringLiteral("Ouverture de banque impossible: Contenu de banque de contours invalide: ")))
        << shown()[0].toStdString();
    EXPECT_FALSE(shown()[0].contains(QStringLiteral("crypt"), Qt::CaseInsensitive));

    // A change stays in memory; the file keeps its bytes and the user hears why.
    shown();
    // Cleared after a wait, so that no late message from the load is counted with those of the
    // next change.
    messages.clear();
    flow.createContourBankFolder(QStringLiteral("a"));
    EXPECT_EQ(folderPaths(), std::vector<QString>{QStringLiteral("a")});
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Creation du dossier impossible: ")));
    EXPECT_TRUE(shown()[0].contains(QStringLiteral("conserve"))) << shown()[0].toStdString();
    // Saving an empty plate stops with another message before it gets as far as the file, so the
    // document needs a shape.
    fx.controller.shapes().push_back(std::make_shared<RectItem>("r", QPointF(0, 0), 10, 10, 0));
    entryAnswers.push_back({QStringLiteral("Gabarit"), {}, {}, {}});
    flow.saveCurrentWorkspaceToContourBank(QString());
    EXPECT_TRUE(
        shown().back().startsWith(QStringLiteral("Enregistrement dans la banque impossible: ")));
    EXPECT_EQ(readFileBytes(file), original);

    // Once the file reads again, writes go to it.
    ContourBankStore().save(file, bankWithFolders({"b"}));
    // The store wrote the file behind the flow's back; the flow learns of it through this reload,
    // which also lifts the block.
    flow.reloadContourBank();
    EXPECT_FALSE(flow.writesBlocked());
    EXPECT_EQ(shown().back(), QStringLiteral("Banque de traces chargee: ") + file);
    flow.createContourBankFolder(QStringLiteral("c"));
    EXPECT_EQ(shown().back(), QStringLiteral("Dossier cree: c"));
    // The two folders are "b" from the file and "c" added after the reload. Folder "a", made while
    // writes were blocked, was dropped when the bank was read again.
    EXPECT_EQ(ContourBankStore().load(file).folders.size(), 2u);
}

// A pipe where the remembered bank should be would hold the start: it is
// refused unopened, and the changes that follow stay in memory.
TEST_F(ContourBankFlowTest, RememberedPipeIsRefusedAndNeverOpened) {
    const QString file = path("pipe.bqv");
    const FifoWatch watch(file);
    ASSERT_TRUE(watch.made());
    fx.settings.setValue(ContourBankFlow::kPathPreference, file);

    flow.initContourBank();
    flow.waitForWrites();
    EXPECT_EQ(flow.bankPath(), file);
    EXPECT_TRUE(flow.writesBlocked());
    EXPECT_EQ(shown(), std::vector<QString>{QStringLiteral(
                           "Ouverture de banque impossible: Pas un fichier ordinaire. Le fichier "
                           "ne sera pas modifie avant d'avoir ete recharge.")});
    flow.createContourBankFolder(QStringLiteral("a"));
    // Waits for the background work, so a write that did open the pipe would have happened before
    // the watch is asked.
    shown();
    EXPECT_FALSE(watch.touched());

    // In the English interface the whole message is English.
    english = true;
    messages.clear();
    // Starting up again on the same path repeats the refusal, this time with both the reason and
    // the text around it in English.
    flow.initContourBank();
    EXPECT_EQ(shown(), std::vector<QString>{QStringLiteral(
                           "The contour bank could not be opened: Not a regular file. Its file "
                           "will not be changed until it is loaded again.")});
    EXPECT_FALSE(watch.touched());
}

// A bank whose folder list is a run of zeros beyond the reader's bound is
// refused at once and said to be, and its file is kept.
TEST_F(ContourBankFlowTest, RememberedBankBeyondTheBoundsIsRefusedAndKept) {
    const QString file = path("zeros.bqv");
    // With a bound of 100000, as the message below gives it, this is 200001 characters: 100001
    // zeros at the even places and 100000 commas between them. The last character is a zero, so
    // the list is well formed and exceeds the bound by one.
    QByteArray zeros(qsizetype(2 * contour_bank_limits::kMaxFolders + 1), ',');
    for (qsizetype i = 0; i < zeros.size(); i += 2) {
        zeros[i] = '0';
    }
    const QByteArray stored = ContourBankStore().encodeStoragePayload(
        R"({"format": "bqv", "folders": [)" + zeros + R"(], "entries": []})");
    ASSERT_TRUE(writeFileBytes(file, stored));
    fx.settings.setValue(ContourBankFlow::kPathPreference, file);

    flow.initContourBank();
    // An operation of the bank waits for the load.
    flow.setContourBankFolder(QString());
    EXPECT_FALSE(flow.startupLoadPending());
    EXPECT_EQ(flow.bankPath(), file);
    EXPECT_TRUE(flow.writesBlocked());
    EXPECT_TRUE(flow.bank().folders.empty());
    EXPECT_EQ(shown(), std::vector<QString>{QStringLiteral(
                           "Ouverture de banque impossible: Banque de contours trop grande pour "
                           "etre lue: plus de 100000 dossiers. Le fichier ne sera pas modifie "
                           "avant d'avoir ete recharge.")});
    flow.createContourBankFolder(QStringLiteral("a"));
    shown();
    EXPECT_EQ(readFileBytes(file), stored);
}

// A new entry whose file could not be written was listed in the panel as
// if it were saved.
TEST_F(ContourBankFlowTest, AnEntryWhoseSaveFailedIsNotListed) {
    ContourBankFile bank = bankWithFolders({"a"});
    bank.entries.push_back(entry("kept", "a"));
    activate(path("bank.bqv"), bank);
    fx.controller.shapes().push_back(std::make_shared<RectItem>("r", QPointF(0, 0), 10, 10, 0));

    // The active file turned into a pipe.
    ASSERT_TRUE(QFile::remove(path("bank.bqv")));
    // The bank was loaded from an ordinary file, so writes are not blocked; the failure comes from
    // what now stands at the path.
    const FifoWatch watch(path("bank.bqv"));
    ASSERT_TRUE(watch.made());
    entryAnswers.push_back({QStringLiteral("Gabarit"), {}, {}, {}});
    flow.saveCurrentWorkspaceToContourBank(QString());
    // The outcome of the save is awaited here, before the entries in memory are looked at.
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Enregistrement dans la banque impossible: ")))
        << shown()[0].toStdString();
    // The failed entry must be gone and the older one still there. A folder is treated
    // differently: it stays in memory when its write fails.
    ASSERT_EQ(flow.bank().entries.size(), 1u);
    EXPECT_EQ(flow.bank().entries[0].id, QStringLiteral("kept"));
    EXPECT_FALSE(watch.touched());
}

TEST_F(ContourBankFlowTest, ChangesAreWrittenInTheBackgroundAndReportedWhenDone) {
    activate(path("bank.bqv"), bankWithFolders({"x"}));
    flow.createContourBankFolder(QStringLiteral("neuf"));
    // The window goes on at once; the message waits for the write.
    EXPECT_EQ(folderPaths().size(), 2u);
    // Reads the list itself, since `shown()` would wait for the write and hide that the message is
    // not there yet.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(shown(), std::vector<QString>{QStringLiteral("Dossier cree: neuf")});
    EXPECT_EQ(stored("bank.bqv").folders.size(), 2u);

    // A reload right after a change reads the file with that change in it.
    flow.createContourBankFolder(QStringLiteral("autre"));
    // The reload must wait for the write just started; otherwise it would read "x" and "neuf"
    // alone and lose "autre".
    flow.reloadContourBank();
    EXPECT_EQ(folderPaths().size(), 3u);

    // A write that fails says so once it has failed; the bank stays in memory.
    activate(path("gone/bank.bqv"), bankWithFolders({}));
    // With an ordinary file in place of the folder, the folder can't be created again, so the
    // write has to fail.
    ASSERT_TRUE(QDir(path("gone")).removeRecursively());
    ASSERT_TRUE(writeFileBytes(path("gone"), "a file where the folder was"));
    flow.createContourBankFolder(QStringLiteral("perdu"));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0],
              QStringLiteral("Creation du dossier impossible: Impossible de creer le dossier ") +
                  path("gone"));
    EXPECT_EQ(folderPaths(), std::vector<QString>{QStringLiteral("perdu")});
}

TEST_F(ContourBankFlowTest, OpeningLoadsTheChosenFileAndKeepsOrResetsTheFolder) {
    activate(path("one.bqv"), bankWithFolders({"x/y"}));
    flow.setContourBankFolder(QStringLiteral("x/y"));
    EXPECT_EQ(flow.currentFolder(), QStringLiteral("x/y"));

    ContourBankStore().save(path("two.bqv"), bankWithFolders({"x/y", "z"}));
    // The answer has no suffix; the flow adds ".bqv" and opens "two.bqv".
    files.answers.push_back(path("two"));
    flow.openContourBankFile();
    EXPECT_EQ(files.openRequests.back().front().label, QStringLiteral("QUARV Contour Bank"));
    EXPECT_EQ(shown().back(), QStringLiteral("Banque de traces chargee: ") + path("two.bqv"));
    // The current folder survives because the new bank also has "x/y". The next bank has just "z",
    // so there the flow goes back to the root.
    EXPECT_EQ(flow.currentFolder(), QStringLiteral("x/y"));
    EXPECT_EQ(fx.settings.value(ContourBankFlow::kPathPreference).toString(), path("two.bqv"));

    ContourBankStore().save(path("three.bqv"), bankWithFolders({"z"}));
    files.answers.push_back(path("three.BQV").replace(".BQV", ".bqv"));
    flow.openContourBankFile();
    EXPECT_EQ(flow.currentFolder(), QString());

    files.answers.push_back(QStringLiteral("   "));
    flow.openContourBankFile();
    EXPECT_EQ(shown().back(), QStringLiteral("Impossible de memoriser ce fichier .bqv."));

    // This is valid JSON, but its root is an array and not an object.
    writeFileBytes(path("bad.bqv"), "[1]");
    files.answers.push_back(path("bad.bqv"));
    flow.openContourBankFile();
    EXPECT_EQ(shown().back(),
              QStringLiteral("Ouverture de banque impossible: Racine de banque de contours "
                             "invalide."));
    // A failed opening by hand leaves the former bank active, unlike at start-up, where the path
    // of the unreadable file is kept.
    EXPECT_EQ(flow.bankPath(), path("three.bqv"));
}

TEST_F(ContourBankFlowTest, CreatingRewritesAnExistingBankOrWritesAnEmptyOne) {
    ContourBankFile existing = bankWithFolders({"a"});
    existing.entries.push_back(entry("e1", "a"));
    const QByteArray plain = QByteArray::fromStdString(encodeJson(existing.toJson(), true));
    // The bank is stored as plain JSON, without the "BQV1:" prefix. Choosing its name for a new
    // bank must keep its entry and rewrite the file in the encoded form, not empty it.
    writeFileBytes(path("old.bqv"), plain);
    files.answers.push_back(path("old"));
    flow.createContourBankFile();
    EXPECT_EQ(files.suggestedNames.back(), QStringLiteral("banque_contours.bqv"));
    EXPECT_EQ(shown().back(), QStringLiteral("Banque de traces active: ") + path("old.bqv"));
    EXPECT_EQ(flow.bank().entries.size(), 1u);
    EXPECT_TRUE(readFileBytes(path("old.bqv")).startsWith("BQV1:"));

    files.answers.push_back(path("new.bqv"));
    flow.createContourBankFile();
    EXPECT_TRUE(flow.bank().entries.empty());
    EXPECT_TRUE(stored("new.bqv").folders.empty());
    EXPECT_TRUE(QFile::exists(path("new.bqv")));
}

TEST_F(ContourBankFlowTest, CreatingFolders) {
    activate(path("bank.bqv"), bankWithFolders({"x", "moules"}));
    flow.setContourBankFolder(QStringLiteral("x"));
    // The name is taken relative to the current folder "x", so "a/b" creates "x/a" and "x/a/b",
    // and the flow moves into the deepest one.
    flow.createContourBankFolder(QStringLiteral("a/b"));
    EXPECT_EQ(flow.currentFolder(), QStringLiteral("x/a/b"));
    EXPECT_EQ(folderPaths(), (std::vector<QString>{"moules", "x", "x/a", "x/a/b"}));
    EXPECT_EQ(shown().back(), QStringLiteral("Dossier cree: x/a/b"));

    struct Case {
        const char* name;
        const char* message;
    };
    flow.setContourBankFolder(QString());
    // Names made of dots are refused even with blanks around them. "x" exists already, while
    // "Moules" is accepted beside "moules" because folder names differ by case.
    for (const Case& c :
         {Case{".", "Nom de dossier invalide."}, Case{" .. ", "Nom de dossier invalide."},
          Case{"x", "Ce dossier existe deja."}, Case{"Moules", "Dossier cree: Moules"}}) {
        // A folder that is created becomes the current one, so each case goes back to the root
        // first and does not depend on the one before.
        flow.setContourBankFolder(QString());
        flow.createContourBankFolder(QString::fromLatin1(c.name));
        EXPECT_EQ(shown().back(), QString::fromLatin1(c.message)) << c.name;
    }
    // The five are "moules", "x", "x/a", "x/a/b" and "Moules"; the refused names left nothing
    // behind.
    EXPECT_EQ(stored("bank.bqv").folders.size(), 5u);
}

TEST_F(ContourBankFlowTest, FolderWithoutBankFileStaysInMemory) {
    // With no active bank the flow asks for a file. No answer is queued, so the dialog counts as
    // cancelled: the folder remains, with no path and no message.
    flow.createContourBankFolder(QStringLiteral("a"));
    EXPECT_EQ(files.saveRequests.size(), 1u);
    EXPECT_EQ(folderPaths(), std::vector<QString>{QStringLiteral("a")});
    EXPECT_TRUE(shown().empty());
    EXPECT_FALSE(flow.bankPath().has_value());
}

TEST_F(ContourBankFlowTest, DeletingFolders) {
    ContourBankFile bank = bankWithFolders({"x/a", "y"});
    bank.entries.push_back(entry("e1", "y"));
    activate(path("bank.bqv"), bank);

    // "x" holds the subfolder "x/a" and "y" holds an entry, so both count as not empty. The
    // refusal comes before the question, hence no confirmation is recorded.
    flow.deleteContourBankFolder(QStringLiteral("x"));
    EXPECT_EQ(shown().back(), QStringLiteral("Le dossier doit etre vide pour etre supprime."));
    flow.deleteContourBankFolder(QStringLiteral("y"));
    EXPECT_EQ(shown().back(), QStringLiteral("Le dossier doit etre vide pour etre supprime."));
    EXPECT_TRUE(confirmations.empty());

    confirmAnswer = false;
    flow.deleteContourBankFolder(QStringLiteral("x/a"));
    EXPECT_EQ(confirmations.back(),
              QStringLiteral("Supprimer le dossier | Supprimer le dossier \"x/a\" ?"));
    EXPECT_EQ(folderPaths().size(), 3u);

    confirmAnswer = true;
    // Deleting the folder one is in must move to its parent, or the current folder would name a
    // path that no longer exists.
    flow.setContourBankFolder(QStringLiteral("x/a"));
    flow.deleteContourBankFolder(QStringLiteral("x/a"));
    EXPECT_EQ(shown().back(), QStringLiteral("Dossier supprime."));
    EXPECT_EQ(flow.currentFolder(), QStringLiteral("x"));
    EXPECT_EQ(folderPaths(), (std::vector<QString>{"x", "y"}));
    EXPECT_EQ(stored("bank.bqv").folders.size(), 2u);
}

TEST_F(ContourBankFlowTest, EditingDeletingAndMovingEntries) {
    ContourBankFile bank = bankWithFolders({"a"});
    bank.entries = {entry("e1", "a"), entry("e2")};
    activate(path("bank.bqv"), bank);
    flow.setContourBankFolder(QStringLiteral("a"));

    const ContourBankCustomField field{.name = QStringLiteral("Epaisseur"),
                                       .type = ContourBankFieldType::number,
                                       .numberValue = 12};
    entryAnswers.push_back({QStringLiteral("Moule bas"),
                            QStringLiteral("R-1"),
                            QStringLiteral("Pour le bac"),
                            {field}});
    flow.editContourBankEntry(flow.bank().entries[0]);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].editing);
    EXPECT_EQ(shown().back(), QStringLiteral("Trace mis a jour: Moule bas"));
    const ContourBankEntry edited = stored("bank.bqv").entries[0];
    EXPECT_EQ(edited.name, QStringLiteral("Moule bas"));
    EXPECT_EQ(edited.reference, QStringLiteral("R-1"));
    EXPECT_EQ(edited.customFields, std::vector<ContourBankCustomField>{field});

    // The target is trimmed, its backslash becomes a slash, and the missing folders "gone" and
    // "gone/deep" are added. The folder being viewed does not follow the entry.
    flow.moveContourBankEntry(flow.bank().entries[0], QStringLiteral(" gone\\deep "));
    EXPECT_EQ(shown().back(), QStringLiteral("Trace deplace vers gone/deep."));
    EXPECT_EQ(flow.bank().entries[0].folderPath, QStringLiteral("gone/deep"));
    EXPECT_EQ(folderPaths(), (std::vector<QString>{"a", "gone", "gone/deep"}));
    EXPECT_EQ(flow.currentFolder(), QStringLiteral("a"));
    // An empty target is the root, which the message calls "Racine".
    flow.moveContourBankEntry(flow.bank().entries[0], QString());
    EXPECT_EQ(shown().back(), QStringLiteral("Trace deplace vers Racine."));

    confirmAnswer = false;
    flow.deleteContourBankEntry(flow.bank().entries[1]);
    EXPECT_EQ(confirmations.back(),
              QStringLiteral("Supprimer le trace | Supprimer \"Gabarit e2\" de la banque ?"));
    EXPECT_EQ(flow.bank().entries.size(), 2u);
    confirmAnswer = true;
    flow.deleteContourBankEntry(flow.bank().entries[1]);
    EXPECT_EQ(shown().back(), QStringLiteral("Trace supprime de la banque."));
    EXPECT_EQ(stored("bank.bqv").entries.size(), 1u);
}

TEST_F(ContourBankFlowTest, SavingThePlateAsksForANameThenForAFile) {
    fx.controller.shapes() = {
        std::make_shared<RectItem>("r1", QPointF(50, 40), 20, 10, 0),
        std::make_shared<CircleItem>("c1", QPointF(100, 40), 5),
    };
    fx.controller.shapes()[1]->contourGroupId = QStringLiteral("g");
    projectBaseName = QStringLiteral("plaque_A");

    // Cancelling the file dialog leaves everything as it was, silently.
    entryAnswers.push_back({QStringLiteral("Deux"), {}, {}, {}});
    // The form is answered but no file is queued, so the cancellation comes at the second step.
    // The entry already named must not stay in the bank.
    flow.saveCurrentWorkspaceToContourBank(QStringLiteral("a"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].count, 2);
    EXPECT_EQ(asked[0].name, QStringLiteral("plaque_A"));
    EXPECT_FALSE(asked[0].editing);
    EXPECT_EQ(files.saveRequests.size(), 1u);
    EXPECT_TRUE(flow.bank().entries.empty());
    EXPECT_TRUE(shown().empty());

    entryAnswers.push_back({QStringLiteral("Deux"), QStringLiteral("REF"), {}, {}});
    files.answers.push_back(path("atelier"));
    flow.saveCurrentWorkspaceToContourBank(QStringLiteral(" a\\b "));
    EXPECT_EQ(shown().back(), QStringLiteral("Trace ajoute a la banque: Deux"));
    EXPECT_EQ(flow.bankPath(), path("atelier.bqv"));
    const ContourBankFile saved = stored("atelier.bqv");
    ASSERT_EQ(saved.entries.size(), 1u);
    const ContourBankEntry& e = saved.entries[0];
    EXPECT_TRUE(e.id.startsWith(QStringLiteral("bank_")));
    EXPECT_EQ(e.folderPath, QStringLiteral("a/b"));
    EXPECT_EQ(e.reference, QStringLiteral("REF"));
    ASSERT_EQ(e.shapes.size(), 2u);
    EXPECT_EQ(e.shapes[0]["id"], "r1");
    EXPECT_EQ(e.shapes[1]["contourGroupId"], "g");
    // The rectangle centred on (50, 40) covers x 40 to 60 and the circle of radius 5 covers x 95
    // to 105, both y 35 to 45. Together they run from 40 to 105, a width of 65, and are 10 high.
    EXPECT_EQ(e.boundsMm, QRectF(40, 35, 65, 10));
    EXPECT_EQ(e.previewContours.size(), 2u);

    // The next entry goes first.
    entryAnswers.push_back({QStringLiteral("Trois"), {}, {}, {}});
    flow.saveCurrentWorkspaceToContourBank(QString());
    EXPECT_EQ(flow.bank().entries[0].name, QStringLiteral("Trois"));
    // Still two requests for a file, the cancelled one and the accepted one: once a bank is
    // active, saving asks for the entry's name alone.
    EXPECT_EQ(files.saveRequests.size(), 2u);
}

TEST_F(ContourBankFlowTest, SavingTheSelectionSkipsWatermarks) {
    auto watermark =
        WatermarkItem::fromBounds(QRectF(0, 0, 10, 10), QByteArray(), "w", QSizeF(10, 10), 1.0);
    auto rect = std::make_shared<RectItem>("r1", QPointF(50, 40), 20, 10, 0);
    auto circle = std::make_shared<CircleItem>("c1", QPointF(100, 40), 5);
    // The watermark lies between the two contours, and the selection below lists them the other
    // way round, so both the filter and the order are put to the test.
    fx.controller.shapes() = {circle, watermark, rect};
    activate(path("bank.bqv"), ContourBankFile());

    fx.controller.view.selection = {watermark};
    flow.saveSelectedContoursToContourBank(QString());
    EXPECT_EQ(shown().back(),
              QStringLiteral("Aucun contour selectionne a enregistrer dans la banque."));
    EXPECT_TRUE(asked.empty());

    fx.controller.view.selection = {rect, watermark, circle};
    entryAnswers.push_back({QStringLiteral("Sel"), {}, {}, {}});
    flow.saveSelectedContoursToContourBank(QString());
    EXPECT_EQ(shown().back(), QStringLiteral("Trace ajoute a la banque: Sel"));
    ASSERT_EQ(flow.bank().entries.size(), 1u);
    const auto& shapes = flow.bank().entries[0].shapes;
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]["id"], "c1");  // drawing order, not selection order
    EXPECT_EQ(shapes[1]["id"], "r1");

    // A plate with nothing but a watermark counts as empty, just as a selection of one does.
    fx.controller.shapes() = {watermark};
    flow.saveCurrentWorkspaceToContourBank(QString());
    EXPECT_EQ(shown().back(), QStringLiteral("Aucun contour a enregistrer dans la banque."));
}

TEST_F(ContourBankFlowTest, PreviewPointsAreSampledToEighty) {
    std::vector<QPointF> points;
    for (int i = 0; i < 500; ++i) {
        points.emplace_back(i, 0);
    }
    const std::vector<QPointF> sampled = ContourBankFlow::sampleContourPreviewPoints(points);
    ASSERT_EQ(sampled.size(), 80u);
    const std::vector<double> firstX{sampled[0].x(), sampled[1].x(), sampled[2].x(),
                                     sampled[3].x(), sampled[4].x(), sampled[5].x()};
    // The step is 500 / 80 = 6.25 and each index is rounded down: 0, 6.25, 12.5, 18.75, 25 and
    // 31.25 give 0, 6, 12, 18, 25 and 31. The last is 79 x 6.25 = 493.75, so 493, and the final
    // point of the contour is not kept.
    EXPECT_EQ(firstX, (std::vector<double>{0, 6, 12, 18, 25, 31}));
    EXPECT_EQ(sampled.back().x(), 493);

    // Exactly 80 points is the edge at which the list comes back unchanged.
    points.resize(80);
    EXPECT_EQ(ContourBankFlow::sampleContourPreviewPoints(points), points);
}

TEST_F(ContourBankFlowTest, PreviewKeepsTheFirstEightyContours) {
    ShapeList circles;
    for (int i = 0; i < 100; ++i) {
        circles.push_back(
            std::make_shared<CircleItem>(QStringLiteral("c%1").arg(i), QPointF(i * 20, 0), 5));
    }
    const auto previews = ContourBankFlow::buildContourBankPreviewContours(circles);
    ASSERT_EQ(previews.size(), 80u);
    EXPECT_TRUE(previews[0].closed);
    // Contours past the limit are cut off, not thinned out, so number 79 is circle 79. Its centre
    // is at x = 1580 and its first point lies one radius to the right, at 1585.
    EXPECT_NEAR(previews[79].points[0].x(), 79 * 20 + 5, 1e-6);

    // A path of a single point gives no preview contour.
    const ShapeList single{PathItem::fromWorldPoints("p", {QPointF(1, 1)}, false)};
    EXPECT_TRUE(ContourBankFlow::buildContourBankPreviewContours(single).empty());
}

TEST_F(ContourBankFlowTest, ValidFolderPath) {
    const ContourBankFile bank = bankWithFolders({"a/b"});
    // Blanks, the backslash and the trailing slash are normalised before the path is looked up in
    // the bank.
    EXPECT_EQ(ContourBankFlow::validContourBankFolderPath(QStringLiteral(" a\\b/ "), bank),
              QStringLiteral("a/b"));
    // The lookup respects case, and a path the bank does not have gives an empty string, which is
    // the root.
    EXPECT_EQ(ContourBankFlow::validContourBankFolderPath(QStringLiteral("A/b"), bank), QString());
    EXPECT_EQ(ContourBankFlow::validContourBankFolderPath(QStringLiteral("c"), bank), QString());
}

}  // namespace
}  // namespace quarv
