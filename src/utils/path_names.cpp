/*
 * Splits and rewrites paths as plain text. One separator is chosen for the whole path, and both
 * the folder and the file name are cut at its last occurrence, so "C:\a/b.qrv" splits after "C:"
 * only. Both base name functions share one helper that tries a list of extensions in order.
 */
#include "utils/path_names.h"

#include <initializer_list>

namespace quarv {
namespace {

bool endsWithNoCase(const QString& text, const QString& suffix) {
    return text.toLower().endsWith(suffix.toLower());
}

QString fileName(const QString& path) {
    const int i = path.lastIndexOf(pathSeparator(path));
    return i >= 0 ? path.mid(i + 1) : path;
}

QString baseNameTrying(const QString& path, std::initializer_list<QString> extensions) {
    const QString name = fileName(path);
    QString base;
    bool matched = false;
    for (const QString& extension : extensions) {
        // The strict comparison keeps a name that is nothing but the extension: ".quarv" falls
        // through to the dot rule, where its dot at 0 leaves it whole.
        if (extension.size() < name.size() && endsWithNoCase(name, extension)) {
            base = name.left(name.size() - extension.size());
            matched = true;
            // Only one extension goes: "a.qrv.quarv" gives "a.qrv".
            break;
        }
    }
    if (!matched) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        base = dot > 0 ? name.left(dot) : name;
    }
    base = base.trimmed();
    return base.isEmpty() ? QStringLiteral("program") : base;
}

}  // namespace

QString pathSeparator(const QString& path) {
    return path.contains(QLatin1Char('\\')) ? QStringLiteral("\\") : QStringLiteral("/");
}

QString directoryFromPath(const QString& path) {
    const int i = path.lastIndexOf(pathSeparator(path));
    return i > 0 ? path.left(i) : QString();
}

QString ensureExtension(const QString& path, const QString& extension) {
    if (path.isEmpty()) {
        return path;
    }
    const QString dotted =
        extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    return endsWithNoCase(path, dotted) ? path : path + dotted;
}

QString ensureProjectFileExtension(const QString& path) {
    if (path.isEmpty() || endsWithNoCase(path, QStringLiteral(".quarv"))) {
        return path;
    }
    if (endsWithNoCase(path, QStringLiteral(".qrv"))) {
        // 4 is the length of ".qrv", so "A.QRV" becomes "A.quarv".
        return path.left(path.size() - 4) + QStringLiteral(".quarv");
    }
    return path + QStringLiteral(".quarv");
}

QString baseNameWithoutExtension(const QString& path, const QString& extension) {
    return baseNameTrying(path, {extension});
}

QString baseNameWithoutAnyExtension(const QString& path) {
    return baseNameTrying(path, {QStringLiteral(".quarv"), QStringLiteral(".qrv")});
}

}  // namespace quarv
