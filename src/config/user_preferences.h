#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace quarv {

// The user's preference store: an ini file read and written through
// QSettings in the program's own ini format (`iniTextFormat`), which never
// decodes a value from a binary form. QSettings reads its file whole when it
// is made and replaces it on every write, so a file that cannot serve is
// never handed to it: one that is there but is no regular file once links are
// followed (a pipe would block the start, a device would be read without end
// or replaced, a loop of links would be replaced by a file), that cannot be
// read, that is larger than `kMaxFileBytes`, that holds more keys and list
// items than `kMaxIniValues`, that is written in a 16-bit Unicode form
// (which QSettings would read as garbage keys and write back so), that holds
// a value in binary
// form (which the program never writes, and would rewrite as a text), or a
// link to a place where nothing is, in a folder that is not there (no file
// could be made there: nothing set during the run would be kept). The
// program then runs on a throw-away file for the run, nothing is written
// through the refused one. That file starts with every value of the refused
// file that reads, its binary values left out (so an English user keeps an
// English window), or empty (the defaults) when the file cannot be read.
class UserPreferences {
  public:
    // Preferences are a few kilobytes; anything far larger is not ours.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;

    // The store at `path`, the user's own by default.
    explicit UserPreferences(const QString& path = defaultPath());

    QSettings& settings() { return *settings_; }
    // The file asked for, whether it serves or was refused.
    const QString& path() const { return path_; }
    // Why the file at the path was refused; nothing when it serves.
    const std::optional<QString>& refusal() const { return refusal_; }

    // Why the file at `path` cannot serve as the store; nothing when it can,
    // or when nothing is there yet and a file can be made there.
    static std::optional<QString> refusalOf(const QString& path);

    // Where QSettings keeps the preferences of this organisation and
    // application in the user's configuration folder (the folder of the
    // organisation, a file named after the application, ".conf").
    static QString defaultPath();

  private:
    QString path_;
    std::optional<QString> refusal_;
    std::unique_ptr<QTemporaryDir> scratch_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace quarv
