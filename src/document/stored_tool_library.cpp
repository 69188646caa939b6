#include "document/stored_tool_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "config/ini_text.h"
#include "config/user_preferences.h"
#include "utils/atomic_file.h"
#include "utils/bounded_read.h"
#include "utils/format_error.h"
#include "utils/json_text.h"

namespace quarv {
namespace {

QVariant storedValue(const QSettings& settings) {
    return settings.value(QLatin1String(kToolLibraryKey));
}

// Whether a stored value is one text. The library is written as one quoted
// text; JSON written by hand without the quoting is cut at its commas into a
// list of texts, which is no library however it is joined again.
bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

// The library's line in the preference file as the user wrote it: the text
// after "=" of its key, outside any group, to the end of its line (blanks
// before it are no part of the value; those after it are). None when the
// file holds no such line, or when the text is quoted (what the program
// writes, whose value read is the text itself).
std::optional<QByteArray> writtenLibraryText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > UserPreferences::kMaxFileBytes) {
        return std::nullopt;
    }
    const QByteArray key(kToolLibraryKey);
    const auto skipBlanks = [](QByteArray text) {
        qsizetype start = 0;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) {
            ++start;
        }
        return text.mid(start);
    };
    std::optional<QByteArray> written;
    bool inRoot = true;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            inRoot = trimmed == "[General]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inRoot && equals > 0 && line.left(equals).trimmed() == key) {
            written = skipBlanks(line.mid(equals + 1));
        }
    }
    if (!written || written->trimmed().isEmpty() || written->startsWith('"')) {
        return std::nullopt;
    }
    return written;
}

// What the preferences' reader makes of `written` as the library's value.
std::optional<QVariant> readBack(const QByteArray& written) {
    std::vector<IniEntry> entries;
    try {
        entries = readIniEntries(QByteArray(kToolLibraryKey) + "=" + written + "\n");
    } catch (const FormatError&) {
        return std::nullopt;
    }
    if (entries.size() != 1) {
        return std::nullopt;
    }
    return iniEntryValue(entries.front());
}

// The stored value to keep beside the library: the text the user wrote by
// hand, byte for byte, when the file's line reads as the value in force (the
// ini reading drops the quotes of JSON written without the ini quoting and
// cuts it at its commas); else the value as it was read.
QVariant valueToKeep(const QSettings& settings) {
    const QVariant value = storedValue(settings);
    if (const std::optional<QByteArray> written = writtenLibraryText(settings.fileName())) {
        if (readBack(*written) == value) {
            return QString::fromUtf8(*written);
        }
    }
    return value;
}

QString tooLongReason() {
    return QStringLiteral("Text longer than %1 characters.").arg(kMaxStoredToolTextLength);
}

// Room left for the library that takes the place of one that does not
// read: the built-ins take about a kilobyte, a real library tens.
constexpr qint64 kLibraryRoom = qint64(64) << 10;

// Whether the preference file, as it is written again whole, stays within
// its bound once `value` is kept under `key` and a library that reads takes
// the place of the stored one. A file past its bound would be refused whole
// at the next start. (The file is no measure: it may hold as one byte what
// the writer escapes as several.)
bool fitsInFile(const QSettings& settings, const QString& key, const QVariant& value) {
    QSettings::SettingsMap values;
    for (const QString& each : settings.allKeys()) {
        values.insert(each, settings.value(each));
    }
    values.remove(QLatin1String(kToolLibraryKey));
    values.insert(key, value);
    return writeIniText(values).size() + kLibraryRoom <= UserPreferences::kMaxFileBytes;
}

}  // namespace

StoredToolLibrary readStoredToolLibrary(const QSettings& settings) {
    StoredToolLibrary result;
    const QVariant value = storedValue(settings);
    if (value.isValid() && !isText(value)) {
        result.unreadable = QStringLiteral("Not one text: the JSON must be written in quotes.");
        return result;
    }
    const QString text = value.toString();
    if (text.size() > kMaxStoredToolTextLength) {
        result.unreadable = tooLongReason();
        return result;
    }
    if (text.trimmed().isEmpty()) {
        return result;
    }
    Json decoded;
    try {
        decoded = parseJsonDocument(text.toUtf8(), kMaxStoredToolTreeBytes);
    } catch (const FormatError& error) {
        result.unreadable = error.message();
        return result;
    } catch (const std::bad_alloc& error) {
        result.unreadable = errorMessage(error);
        return result;
    }
    if (!decoded.is_array()) {
        result.unreadable = QStringLiteral("Not a list of tools.");
        return result;
    }
    if (decoded.size() > kMaxStoredToolPresets) {
        result.unreadable = QStringLiteral("More than %1 tools.").arg(kMaxStoredToolPresets);
        return result;
    }
    for (const Json& element : decoded) {
        if (element.is_object()) {
            std::vector<ToolPreset::ClampedValue> clamped;
            result.presets.push_back(ToolPreset::fromJson(element, newToolPresetId(), &clamped));
            for (ToolPreset::ClampedValue& value :
                 holdVBitWithinFieldRanges(result.presets.back())) {
                clamped.push_back(std::move(value));
            }
            for (ToolPreset::ClampedValue& value : clamped) {
                result.clamped.push_back({result.presets.back().name, std::move(value)});
            }
        }
    }
    return result;
}

std::optional<UnreadableToolLibrary> keepUnreadableToolLibrary(QSettings& settings) {
    const std::optional<QString> reason = readStoredToolLibrary(settings).unreadable;
    if (!reason) {
        return std::nullopt;
    }
    if (*reason == tooLongReason()) {
        return UnreadableToolLibrary{*reason, QString()};
    }
    const QVariant value = valueToKeep(settings);
    for (int copy = 1;; ++copy) {
        const QString key =
            copy == 1
                ? QLatin1String(kUnreadableToolLibraryKey)
                : QStringLiteral("%1_%2").arg(QLatin1String(kUnreadableToolLibraryKey)).arg(copy);
        if (!settings.contains(key)) {
            if (!fitsInFile(settings, key, value)) {
                return UnreadableToolLibrary{*reason, QString()};
            }
            settings.setValue(key, value);
            return UnreadableToolLibrary{*reason, key};
        }
        if (settings.value(key) == value) {
            return UnreadableToolLibrary{*reason, key};
        }
    }
}

std::vector<MovedToolLibraryCopy> moveLongToolLibraryCopiesOut(QSettings& settings) {
    std::vector<MovedToolLibraryCopy> moved;
    const QString prefix = QLatin1String(kUnreadableToolLibraryKey);
    const QDir folder = QFileInfo(settings.fileName()).absoluteDir();
    for (const QString& key : settings.childKeys()) {
        if (!key.startsWith(prefix)) {
            continue;
        }
        const QVariant value = settings.value(key);
        if (!isText(value) || value.toString().size() <= kMaxStoredToolTextLength) {
            continue;
        }
        const QByteArray text = value.toString().toUtf8();
        // A name of its own, or one that holds this text already (a move
        // whose removal of the key was not written).
        QString file;
        for (int copy = 1; file.isEmpty(); ++copy) {
            const QString name =
                folder.filePath((copy == 1 ? key : QStringLiteral("%1_%2").arg(key).arg(copy)) +
                                QStringLiteral(".txt"));
            if (!QFileInfo::exists(name)) {
                file = name;
            } else if (QFileInfo(name).size() == text.size()) {
                try {
                    if (readRegularFile(name, text.size()) == text) {
                        file = name;
                    }
                } catch (const FormatError&) {
                }
            }
        }
        MovedToolLibraryCopy copy{key, file, std::nullopt};
        if (!QFileInfo::exists(file)) {
            copy.failure = writeFileAtomically(file, text);
        }
        if (!copy.failure) {
            settings.remove(key);
            settings.sync();
            if (settings.status() != QSettings::NoError) {
                copy.failure = QStringLiteral("The preferences could not be written.");
            }
        }
        moved.push_back(std::move(copy));
    }
    return moved;
}

}  // namespace quarv
