/*
 * Keeps the single-key shortcuts: which key runs which command, how a key press is matched, and
 * how the bindings are stored as JSON. Keys given to a configuration as text pass through
 * normalizeKey, so stored keys and looked-up keys share one form, a lowercase ASCII letter or a
 * digit. A key press goes through shortcutCommandForKeyPress, which turns it into such a key and
 * asks the configuration for its command. KeyboardShortcutStore loads and saves the configuration
 * at one path, and loading falls back on the defaults when the file can't be used.
 */
#include "config/keyboard_shortcuts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "utils/atomic_file.h"
#include "utils/bounded_read.h"
#include "utils/enum_names.h"
#include "utils/format_error.h"
#include "utils/json_text.h"

namespace quarv {

namespace {

// These names are also the member names in the shortcut file. Renaming one makes fromJson pass
// over the entry in existing files, and that command goes back to its default key.
constexpr EnumNameTable<AppShortcutCommand, 4> kCommandNames{{
    {AppShortcutCommand::trim, "trim"},
    {AppShortcutCommand::joinEntities, "joinEntities"},
    {AppShortcutCommand::editPoints, "editPoints"},
    {AppShortcutCommand::includeInGcode, "includeInGcode"},
}};

// A shortcut file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 1 << 20;

// Expects a character already lowercased; an uppercase letter is refused.
bool isShortcutCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

}  // namespace

QString toString(AppShortcutCommand command) {
    return enumName(kCommandNames, command);
}

KeyboardShortcutConfig KeyboardShortcutConfig::defaults() {
    KeyboardShortcutConfig config;
    for (AppShortcutCommand command : kAppShortcutCommands) {
        config.keys_[command] = defaultKey(command);
    }
    return config;
}

// includeInGcode leaves the switch for the last return, which gives every path a value.
QString KeyboardShortcutConfig::defaultKey(AppShortcutCommand command) {
    switch (command) {
        case AppShortcutCommand::trim:
            return QStringLiteral("a");
        case AppShortcutCommand::joinEntities:
            return QStringLiteral("r");
        case AppShortcutCommand::editPoints:
            return QStringLiteral("e");
        case AppShortcutCommand::includeInGcode:
            break;
    }
    return QStringLiteral("g");
}

// Keeps the first character after trimming and lowercasing, or returns an empty string if that
// character can't be a shortcut. " Trim" gives "t", "F5" gives "f" and "é" gives nothing.
QString KeyboardShortcutConfig::normalizeKey(const QString& text) {
    const QString lowered = text.trimmed().toLower();
    if (lowered.isEmpty() || !isShortcutCharacter(lowered[0])) {
        return QString();
    }
    return lowered.left(1);
}

// Starts from the defaults and replaces them command by command, so a partial file is enough. With
// "trim": "T" and "editPoints": 5 under "shortcuts", the keys become t, r, 5 and g.
KeyboardShortcutConfig KeyboardShortcutConfig::fromJson(const Json& object) {
    KeyboardShortcutConfig config = defaults();
    // Both branches yield an iterator of `object`, so a single test against end() covers a root of
    // another type and a missing member.
    const auto shortcuts = object.is_object() ? object.find("shortcuts") : object.end();
    if (shortcuts == object.end() || !shortcuts->is_object()) {
        return config;
    }
    for (AppShortcutCommand command : kAppShortcutCommands) {
        const auto value = shortcuts->find(toString(command).toStdString());
        if (value == shortcuts->end()) {
            continue;
        }
        QString text;
        // A number is taken through its JSON text, so 5 and "5" bind the same key. Other types
        // leave `text` empty, and the default stays.
        if (value->is_string()) {
            text = QString::fromStdString(value->get_ref<const std::string&>());
        } else if (value->is_number()) {
            text = QString::fromStdString(encodeJson(*value, false));
        }
        const QString key = normalizeKey(text);
        if (!key.isEmpty()) {
            config.keys_[command] = key;
        }
    }
    return config;
}

// Goes through keyFor, so a command with no stored key is written with its default.
Json KeyboardShortcutConfig::toJson() const {
    Json shortcuts = Json::object();
    for (AppShortcutCommand command : kAppShortcutCommands) {
        shortcuts[toString(command).toStdString()] = keyFor(command).toStdString();
    }
    Json root = Json::object();
    root["format"] = "quarv-keyboard-shortcuts";
    root["version"] = 1;
    root["shortcuts"] = std::move(shortcuts);
    return root;
}

QString KeyboardShortcutConfig::keyFor(AppShortcutCommand command) const {
    const auto found = keys_.find(command);
    return found == keys_.end() ? defaultKey(command) : found->second;
}

void KeyboardShortcutConfig::bind(AppShortcutCommand command, const QString& key) {
    const QString normalized = normalizeKey(key);
    if (normalized.isEmpty()) {
        keys_.erase(command);
    } else {
        keys_[command] = normalized;
    }
}

// Nothing stops two commands from holding the same key; the first one met in the order of `keys_`
// wins.
std::optional<AppShortcutCommand> KeyboardShortcutConfig::commandForKey(const QString& key) const {
    const QString normalized = normalizeKey(key);
    if (normalized.isEmpty()) {
        return std::nullopt;
    }
    for (const auto& [command, bound] : keys_) {
        if (bound == normalized) {
            return command;
        }
    }
    return std::nullopt;
}

// Compares the keys as keyFor gives them, so a command with no stored key equals one explicitly
// bound to its default.
bool sameKeyboardShortcuts(const KeyboardShortcutConfig& a, const KeyboardShortcutConfig& b) {
    for (AppShortcutCommand command : kAppShortcutCommands) {
        if (a.keyFor(command) != b.keyFor(command)) {
            return false;
        }
    }
    return true;
}

// Letters and digits come from the key code, which makes the result independent of Shift and Caps
// Lock: Qt::Key_C is Key_A + 2 and gives "c". This relies on Qt's codes being consecutive within
// A–Z and 0–9.
QString shortcutKeyToken(int qtKey, const QString& typedText) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return QString(QChar(u'a' + (qtKey - Qt::Key_A)));
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return QString(QChar(u'0' + (qtKey - Qt::Key_0)));
    }
    // Text of several characters is refused here, since normalizeKey would cut it down to its
    // first one.
    return typedText.size() == 1 ? KeyboardShortcutConfig::normalizeKey(typedText) : QString();
}

// Ctrl, Meta and Alt combinations are left to other handlers: Ctrl+A doesn't run the command bound
// to "a". Shift and the keypad modifier don't block a shortcut.
std::optional<AppShortcutCommand> shortcutCommandForKeyPress(const KeyboardShortcutConfig& config,
                                                             int qtKey, const QString& typedText,
                                                             Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) {
        return std::nullopt;
    }
    return config.commandForKey(shortcutKeyToken(qtKey, typedText));
}

KeyboardShortcutStore::KeyboardShortcutStore(QString filePath) : path_(std::move(filePath)) {}

// GenericConfigLocation is shared between applications, hence the folder of its own in the path.
QString KeyboardShortcutStore::defaultFile() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) {
        base = QDir::currentPath();
    }
    return QDir(base).filePath(QStringLiteral("Quarv/keyboard_shortcuts.json"));
}

QString KeyboardShortcutStore::storageLabel() const {
    return QDir::toNativeSeparators(path_);
}

// `unreadable` is written only when an existing file can't be used; on the other paths it keeps
// its old content, so the caller should clear it first. It may be null.
KeyboardShortcutConfig KeyboardShortcutStore::load(QString* unreadable) const {
    // With no file yet, the defaults are saved to give the user one to edit.
    if (pathNamesNothing(path_)) {
        try {
            save(KeyboardShortcutConfig::defaults());
        } catch (const FormatError&) {
            // The defaults apply for this run all the same.
        }
        return KeyboardShortcutConfig::defaults();
    }
    // A file that cannot serve (a pipe, a device, too large, unreadable)
    // leaves the defaults in force and is not written over.
    const auto defaultsBecause = [unreadable](const QString& reason) {
        if (unreadable != nullptr) {
            *unreadable = reason;
        }
        return KeyboardShortcutConfig::defaults();
    };
    Json root;
    try {
        root = parseJsonDocument(readRegularFile(path_, kMaxFileBytes));
    } catch (const FormatError& error) {
        return defaultsBecause(error.message());
    }
    // Valid JSON such as an array parses without error, but fromJson would silently turn it into
    // the defaults; testing here gives the caller a reason.
    if (!root.is_object()) {
        return defaultsBecause(QStringLiteral("Not a JSON object."));
    }
    return KeyboardShortcutConfig::fromJson(root);
}

// Raises a FormatError if the folder can't be made or the file can't be written. The folder comes
// first because the file can't be created without it; mkpath also succeeds when it already exists.
void KeyboardShortcutStore::save(const KeyboardShortcutConfig& config) const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw FormatError(QStringLiteral("Cannot create the folder ") + folder);
    }
    const QByteArray text = QByteArray::fromStdString(encodeJson(config.toJson(), true));
    if (const auto error = writeFileAtomically(path_, text)) {
        throw FormatError(*error);
    }
}

}  // namespace quarv
