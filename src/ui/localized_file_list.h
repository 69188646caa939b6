#pragma once

#include <QIdentityProxyModel>

namespace quarv {

// The file list of a file dialog (a QFileSystemModel) with its sizes and
// modification dates written in the default locale, the interface
// language's. Qt writes them in the system's locale, whatever the language
// of the window around them.
class LocalizedFileListModel : public QIdentityProxyModel {
  public:
    // The columns of QFileSystemModel that it rewrites.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;

    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace quarv
