#include "page/file_dialogs.h"

#include <QFileDialog>

namespace quarv {
namespace {

std::optional<QString> chosen(const QString& path) {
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
    return chosen(
        QFileDialog::getOpenFileName(parent_, QString(), QString(), fileDialogNameFilter(types)));
}

std::optional<QString> QtFileDialogs::chooseSaveLocation(const std::vector<FileTypeGroup>& types,
                                                         const QString& suggestedName) {
    return chosen(QFileDialog::getSaveFileName(parent_, QString(), suggestedName,
                                               fileDialogNameFilter(types)));
}

}  // namespace quarv
