/*
 * Formats sizes and dates anew from the file model's raw values with the default QLocale, for
 * display only; other roles, columns and source models go through the proxy unchanged.
 */
#include "ui/localized_file_list.h"

#include <QFileSystemModel>
#include <QLocale>

namespace quarv {

QVariant LocalizedFileListModel::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || !index.isValid()) {
        return QIdentityProxyModel::data(index, role);
    }
    // QFileSystemModel's own calls take its own indexes, not the proxy's.
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
        case kSizeColumn:
            // Folders show no size.
            if (!files->isDir(source)) {
                return QLocale().formattedDataSize(files->size(source));
            }
            break;
        case kDateColumn:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
    }
    return QIdentityProxyModel::data(index, role);
}

}  // namespace quarv
