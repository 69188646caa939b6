#include "page/file_dialogs.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <utility>

#include "ui/localized_file_list.h"

namespace quarv {
namespace {

// Runs the dialog; its list (when Qt draws the dialog itself rather than
// the platform) writes dates and sizes in the interface language.
// Qt sizes the columns for its English texts ("10/29/81 02:02PM", "868
// bytes"): the interface language's sizes, dates and type names, and the
// columns' titles, may need more, which the columns and the window then
// gain in width. Columns only grow, and no wider than a long type name.
void widenColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>();
    if (view == nullptr) {
        return;
    }
    // The text's margins in a cell, and room for the sort arrow.
    constexpr int kCellPadding = 16;
    constexpr int kTypeColumn = 2;
    const QFontMetrics metrics = view->fontMetrics();
    const auto widest = [&metrics](const QStringList& texts) {
        int width = 0;
        for (const QString& text : texts) {
            width = std::max(width, metrics.horizontalAdvance(text));
        }
        return width;
    };
    const QLocale locale;
    // The longest texts of their kind: three digits before each unit.
    const int sizeWidth = widest({locale.formattedDataSize(999), locale.formattedDataSize(999'990),
                                  locale.formattedDataSize(qint64(999'990) << 10),
                                  locale.formattedDataSize(qint64(999'990) << 20)});
    const int dateWidth = widest(
        {locale.toString(QDateTime(QDate(2000, 12, 31), QTime(23, 59)), QLocale::ShortFormat)});
    const int longestType = metrics.horizontalAdvance(QLatin1Char('x')) * 40;
    QHeaderView* header = view->header();
    // The widest text of the rows shown (public only for the base class).
    const QAbstractItemView* asItemView = view;
    int missing = 0;
    for (const auto& [column, textWidth] :
         {std::pair{LocalizedFileListModel::kSizeColumn, sizeWidth},
          std::pair{kTypeColumn, std::min(asItemView->sizeHintForColumn(kTypeColumn), longestType)},
          std::pair{LocalizedFileListModel::kDateColumn, dateWidth}}) {
        if (column >= header->count()) {
            continue;
        }
        const int needed = std::max(header->sectionSizeHint(column), textWidth + kCellPadding);
        const int lacking = needed - header->sectionSize(column);
        if (lacking > 0) {
            header->resizeSection(column, needed);
            missing += lacking;
        }
    }
    if (missing > 0) {
        dialog.resize(dialog.width() + missing, dialog.height());
    }
}

std::optional<QString> chosen(QFileDialog& dialog) {
    auto* files = new LocalizedFileListModel(&dialog);
    dialog.setProxyModel(files);
    // The column widths are known once the window is on show; the type
    // names come in as the folder is read, each batch looked at once.
    auto pending = std::make_shared<bool>(false);
    const auto widenSoon = [&dialog, pending] {
        if (!std::exchange(*pending, true)) {
            QTimer::singleShot(0, &dialog, [&dialog, pending] {
                *pending = false;
                widenColumns(dialog);
            });
        }
    };
    QObject::connect(files, &QAbstractItemModel::rowsInserted, &dialog, widenSoon);
    QObject::connect(files, &QAbstractItemModel::dataChanged, &dialog, widenSoon);
    widenSoon();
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
