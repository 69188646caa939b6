#include "page/file_dialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "ui/dialogs/modal_driver.h"
#include "ui/qt_translations.h"

namespace quarv {
namespace {

// What the detail view of a file dialog shows of one entry.
struct ListedEntry {
    QString size;
    QString type;
    QString modified;
};

// The entry named `name` in the detail view of `dialog`, once its folder is
// read (the file system model reads it on a thread of its own).
std::optional<ListedEntry> listedEntry(const QFileDialog& dialog, const QString& name) {
    const auto* view = dialog.findChild<QTreeView*>();
    if (view == nullptr) {
        return std::nullopt;
    }
    std::optional<ListedEntry> found;
    const bool read = QTest::qWaitFor(
        [&] {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, view->rootIndex());
                if (index.data().toString() == name) {
                    const auto text = [&](int column) {
                        return index.siblingAtColumn(column).data().toString();
                    };
                    found = ListedEntry{text(1), text(2), text(3)};
                }
            }
            // The gatherer fills in the type after the name.
            return found && !found->type.isEmpty();
        },
        3000);
    return read ? found : std::nullopt;
}

struct LanguageCase {
    const char* name;
    AppLanguage language;
    ListedEntry folder;
    ListedEntry file;
};

// Qt writes its file dialogs' type names, sizes and dates in the system's
// language unless told otherwise; in this program they follow the
// interface language, whatever the system's.
TEST(FileDialogs, ListFilesInTheInterfaceLanguage) {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       QStringLiteral("/qtbase_fr.qm"))) {
        GTEST_SKIP() << "Qt's French translations (qt6-translations-l10n) are not installed";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("plans")));
    QFile file(dir.filePath(QStringLiteral("table.quarv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, 'x'));
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(9, 5)),
                                 QFileDevice::FileModificationTime));
    file.close();

    const LanguageCase cases[] = {
        {"French",
         AppLanguage::francais,
         {{}, "Dossier", {}},
         {"1,95 Kio", {}, "15/12/2026 09:05"}},
        {"English", AppLanguage::english, {{}, "Folder", {}}, {"1.95 KiB", {}, "12/15/26 9:05 AM"}},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(useInterfaceLanguageInQt(c.language));
        std::optional<ListedEntry> folder;
        std::optional<ListedEntry> listedFile;
        const auto shown = whenModal<QFileDialog>([&](QFileDialog* dialog) {
            dialog->setDirectory(dir.path());
            folder = listedEntry(*dialog, QStringLiteral("plans"));
            listedFile = listedEntry(*dialog, QStringLiteral("table.quarv"));
            // The dates and the column's title show whole.
            const auto* view = dialog->findChild<QTreeView*>();
            const int dateWidth = view->header()->sectionSize(3);
            EXPECT_GE(dateWidth, view->header()->sectionSizeHint(3));
            if (listedFile) {
                EXPECT_GT(dateWidth, view->fontMetrics().horizontalAdvance(listedFile->modified));
            }
            dialog->reject();
        });
        QtFileDialogs dialogs(nullptr);
        EXPECT_EQ(dialogs.openFile({{QStringLiteral("Projet"), {QStringLiteral("quarv")}}}),
                  std::nullopt);
        ASSERT_TRUE(*shown);
        ASSERT_TRUE(folder && listedFile);
        EXPECT_EQ(folder->type.toStdString(), c.folder.type.toStdString());
        EXPECT_EQ(listedFile->size.toStdString(), c.file.size.toStdString());
        EXPECT_EQ(listedFile->modified.toStdString(), c.file.modified.toStdString());
    }
}

// French sizes and type names are longer than the English ones Qt makes
// room for: "868 octets" and "document texte brut" showed as "868…ets" and
// "doc…rut".
TEST(FileDialogs, FrenchSizesAndTypesShowWhole) {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       QStringLiteral("/qtbase_fr.qm"))) {
        GTEST_SKIP() << "Qt's French translations (qt6-translations-l10n) are not installed";
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(868, 'x'));
    file.close();
    ASSERT_TRUE(useInterfaceLanguageInQt(AppLanguage::francais));
    std::optional<ListedEntry> listed;
    const auto shown = whenModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(dir.path());
        listed = listedEntry(*dialog, QStringLiteral("notes.txt"));
        const auto* view = dialog->findChild<QTreeView*>();
        // The widening follows the list as it fills.
        QTest::qWait(50);
        if (listed) {
            // An item's text has a focus frame's margin and a pixel on each side.
            const int margins =
                2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            const QFontMetrics metrics = view->fontMetrics();
            EXPECT_GE(view->header()->sectionSize(1),
                      metrics.horizontalAdvance(listed->size) + margins);
            EXPECT_GE(view->header()->sectionSize(2),
                      metrics.horizontalAdvance(listed->type) + margins);
        }
        dialog->reject();
    });
    QtFileDialogs dialogs(nullptr);
    EXPECT_EQ(dialogs.openFile({{QStringLiteral("Texte"), {QStringLiteral("txt")}}}), std::nullopt);
    ASSERT_TRUE(*shown);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size.toStdString(), "868 octets");
    useInterfaceLanguageInQt(AppLanguage::english);
}

}  // namespace
}  // namespace quarv
