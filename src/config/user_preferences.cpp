#include "config/user_preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include "config/ini_binary_value.h"
#include "config/ini_text.h"
#include "utils/bounded_read.h"
#include "utils/format_error.h"
#include "utils/utf8_text.h"
#include "utils/value_excerpt.h"

namespace quarv {

// QSettings rereads the file as it changes: its reader holds the same bound.
static_assert(UserPreferences::kMaxFileBytes == kMaxIniTextBytes);

namespace {

// The most links followed from one path (the system's own bound); a loop is
// refused before, as no regular file.
constexpr int kMaxLinksFollowed = 40;

// Why nothing can be saved at `path`, which names nothing: QSettings makes
// the missing folders of the path itself, but a link leads the write to its
// target, whose folder must be there. Nothing when the path is no link or
// its target's folder is there.
std::optional<QString> missingFolderOfLinkTarget(const QString& path) {
    QFileInfo end(path);
    for (int followed = 0; end.isSymLink() && followed < kMaxLinksFollowed; ++followed) {
        end.setFile(end.symLinkTarget());
    }
    if (end.absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        return std::nullopt;
    }
    const QDir folder = end.absoluteDir();
    if (folder.exists()) {
        return std::nullopt;
    }
    return QStringLiteral("Link to a missing folder: ") + folder.path();
}

// Gives the throw-away store at `scratch` every value of the refused file
// at `path` that reads (all but those in binary form), so that a run on a
// file refused for one such value keeps the language and the rest. A file
// that cannot be read, is no regular file or holds more values than the
// reader builds gives nothing.
void keepValuesThatRead(const QString& path, const QString& scratch) {
    if (irregularFileReason(path) || pathNamesNothing(path)) {
        return;
    }
    QByteArray text;
    try {
        text = readRegularFile(path, UserPreferences::kMaxFileBytes);
    } catch (const FormatError&) {
        return;
    }
    // A file in a 16-bit form is refused, but what it holds reads once
    // decoded.
    if (const std::optional<std::string_view> form =
            utf16FormOf(std::string_view(text.constData(), std::size_t(text.size())))) {
        QStringDecoder decode(*form == "UTF-16LE" ? QStringConverter::Utf16LE
                                                  : QStringConverter::Utf16BE);
        text = QString(decode(text)).toUtf8();
    }
    QSettings::SettingsMap values;
    try {
        for (const IniEntry& entry : readIniEntries(text)) {
            if (!isBinaryIniEntry(entry)) {
                values.insert(entry.key, iniEntryValue(entry));
            }
        }
    } catch (const FormatError&) {
        return;  // more values than the reader builds: none is taken
    }
    if (values.isEmpty()) {
        return;
    }
    QFile file(scratch);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(writeIniText(values));
    }
}

}  // namespace

std::optional<QString> UserPreferences::refusalOf(const QString& path) {
    if (std::optional<QString> reason = irregularFileReason(path)) {
        return reason;
    }
    if (pathNamesNothing(path)) {
        return missingFolderOfLinkTarget(path);
    }
    // The text is checked before QSettings reads it, and a file that cannot
    // be read (no permission) is refused here, not taken for an empty one.
    QByteArray text;
    try {
        text = readRegularFile(path, kMaxFileBytes);
    } catch (const FormatError& error) {
        return error.message();
    }
    // Read as UTF-8 it would give garbage keys, and be written back so.
    if (const std::optional<std::string_view> form =
            utf16FormOf(std::string_view(text.constData(), std::size_t(text.size())))) {
        return utf16TextReason(*form);
    }
    try {
        if (const std::optional<QString> key = firstBinaryIniValue(text)) {
            return QStringLiteral("Value in binary form, which the program never writes: ") +
                   valueExcerpt(*key);
        }
    } catch (const FormatError& error) {
        // More keys or list items than the preferences' reader builds.
        return error.message();
    }
    return std::nullopt;
}

UserPreferences::UserPreferences(const QString& path) : path_(path), refusal_(refusalOf(path)) {
    QString served = path;
    if (refusal_) {
        scratch_ = std::make_unique<QTemporaryDir>();
        served = scratch_->filePath(QStringLiteral("preferences.ini"));
        keepValuesThatRead(path, served);
    }
    settings_ = std::make_unique<QSettings>(served, iniTextFormat());
}

QString UserPreferences::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QCoreApplication::organizationName() + QLatin1Char('/') +
                  QCoreApplication::applicationName() + QStringLiteral(".conf"));
}

}  // namespace quarv
