#pragma once

#include <QString>
#include <Qt>
#include <array>
#include <map>
#include <optional>

#include "utils/json_text.h"

namespace quarv {

// The editing commands that run on a single key the user can reassign, in
// their fixed order (iteration, file output and tie-breaks).
enum class AppShortcutCommand { trim, joinEntities, editPoints, includeInGcode };

inline constexpr std::array<AppShortcutCommand, 4> kAppShortcutCommands{
    AppShortcutCommand::trim, AppShortcutCommand::joinEntities, AppShortcutCommand::editPoints,
    AppShortcutCommand::includeInGcode};

// The name in the shortcut file ("trim", "joinEntities", ...).
QString toString(AppShortcutCommand command);

// Command to key, each key one lower-case letter a-z or digit 0-9. A command
// without an entry counts as bound to its default key.
class KeyboardShortcutConfig {
  public:
    // trim "a", joinEntities "r", editPoints "e", includeInGcode "g".
    static KeyboardShortcutConfig defaults();
    static QString defaultKey(AppShortcutCommand command);

    // The first character of the trimmed, lower-cased text when it is a-z or
    // 0-9, else "" ("Ab" gives "a", " 7 " gives "7", "#" gives "").
    static QString normalizeKey(const QString& text);

    // The defaults with every readable key of the "shortcuts" object bound
    // (texts and numbers; a number 5 reads as "5"). Values that normalise
    // to "" keep the default; duplicate keys are not refused.
    static KeyboardShortcutConfig fromJson(const Json& object);
    // {"format": "quarv-keyboard-shortcuts", "version": 1, "shortcuts": {...}}
    // with the four commands in order.
    Json toJson() const;

    // The key of a command (its default when it has no entry).
    QString keyFor(AppShortcutCommand command) const;
    // Binds a key after normalising it; a key that normalises to "" removes
    // the entry, so the default applies.
    void bind(AppShortcutCommand command, const QString& key);
    // The first command, in order, bound to the normalised key.
    std::optional<AppShortcutCommand> commandForKey(const QString& key) const;

  private:
    std::map<AppShortcutCommand, QString> keys_;
};

// True when every command has the same key in both (defaults filled in).
bool sameKeyboardShortcuts(const KeyboardShortcutConfig& a, const KeyboardShortcutConfig& b);

// The shortcut key of a key press: its letter or digit. Only letter and digit
// keys take part in single-key shortcuts; keys named by a word (arrows,
// Enter, Escape, Delete, function keys) give "", never their first letter.
// A key without a letter or digit code counts by its typed character when
// that is one letter or digit.
QString shortcutKeyToken(int qtKey, const QString& typedText);

// The configured command of a key press, or nothing: presses with Control,
// Meta or Alt held never run one (Shift is allowed).
std::optional<AppShortcutCommand> shortcutCommandForKeyPress(const KeyboardShortcutConfig& config,
                                                             int qtKey, const QString& typedText,
                                                             Qt::KeyboardModifiers modifiers);

// The shortcut file "keyboard_shortcuts.json" in a "Quarv" folder of the
// user's configuration folder.
class KeyboardShortcutStore {
  public:
    explicit KeyboardShortcutStore(QString filePath = defaultFile());

    static QString defaultFile();
    const QString& filePath() const { return path_; }
    // The path as the platform writes it, for display.
    QString storageLabel() const;

    // The file's configuration. A missing file is first written with the
    // defaults. An unreadable or malformed file gives the defaults and is
    // left untouched, and `unreadable`, when given, receives why ("Not a
    // regular file", "Permission denied", "Invalid JSON: …"); a failure to
    // write the defaults gives them all the same.
    KeyboardShortcutConfig load(QString* unreadable = nullptr) const;
    // Writes the configuration, creating missing folders; the old file is
    // replaced only once the new one is complete. Raises a FormatError.
    void save(const KeyboardShortcutConfig& config) const;

  private:
    QString path_;
};

}  // namespace quarv
