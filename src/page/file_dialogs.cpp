#include "page/file_dialogs.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "ui/localized_file_list.h"

namespace quarv {
namespace {

// Runs the dialog; its list (when Qt draws the dialog itself rather than
// the platform) writes dates and sizes in the interface language.
// Qt gives the date column room for "10/29/81 02:02PM": the interface
// language's dates and the column's title may need more, which the column
// and the window then gain in width.
void widenForDates(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>();
    if (view == nullptr) {
        return;
    }
    constexpr int kCellPadding = 16;
    const QString longestDate =
        QLocale().toString(QDateTime(QDate(2000, 12, 31), QTime(23, 59)), QLocale::ShortFormat);
    QHeaderView* header = view->header();
    const int column = LocalizedFileListModel::kDateColumn;
    const int needed = std::max(header->sectionSizeHint(column),
                                view->fontMetrics().horizontalAdvance(longestDate) + kCellPadding);
    const int missing = needed - header->sectionSize(column);
    if (missing > 0) {
        header->resizeSection(column, needed);
        dialog.resize(dialog.width() + missing, dialog.height());
    }
}

std::optional<QString> chosen(QFileDialog& dialog) {
    dialog.setProxyModel(new LocalizedFileListModel(&dialog));
    // The column widths are known once the window is on show.
    QTimer::singleShot(0, &dialog, [&dialog] { widenForDates(dialog); });
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

QString fileDialogNameFilter(const std::vector<FileTypeGroup>& types) {
    QStringList filters;
    for (const FileTypeGroup& group : types) {
        QStringList patterns;
        for (const QString& extension : group.extensions) {
            patterns << QStringLiteral("*.") + extension;
        }
        filters << group.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<QString> QtFileDialogs::openFile(const std::vector<FileTypeGroup>& types) {
    QFileDialog dialog(parent_, QString(), QString(), fileDialogNameFilter(types));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosen(dialog);
}

std::optional<QString> QtFileDialogs::chooseSaveLocation(const std::vector<FileTypeGroup>& types,
                                                         const QString& suggestedName) {
    QFileDialog dialog(parent_, QString(), suggestedName, fileDialogNameFilter(types));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return chosen(dialog);
}

std::optional<QString> chooseFolderWithDialog(QWidget* parent, const QString& start) {
    QFileDialog dialog(parent, QString(), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return chosen(dialog);
}

}  // namespace quarv
