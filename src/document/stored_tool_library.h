#pragma once

#include <QSettings>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cam/tool_preset.h"

namespace quarv {

// The preference key of the stored tool library.
inline constexpr const char* kToolLibraryKey = "quarv_tool_library_v1";

// Where the text of a stored tool library that does not read is kept before
// anything replaces it; "_2", "_3" ... follow for texts unlike an earlier
// copy, so that no copy is ever written over.
inline constexpr const char* kUnreadableToolLibraryKey = "quarv_tool_library_v1_unreadable";

// A stored value that the read brought into its range, and the preset's name.
struct ClampedToolValue {
    QString presetName;
    ToolPreset::ClampedValue value;
};

// The tool library stored in the preferences as read: its presets, or why its
// text could not be read. A missing or blank text is an empty library, not a
// failure; a stored value that is no text (JSON written by hand without the
// quoting reads as a list of texts) does not read; list elements that are
// not maps are skipped, entries without an id get a fresh one. A text
// beyond the bounds above, or one that does not fit in memory, does not read
// and says so.
// A stored library of more presets than this is refused: real libraries hold
// tens of them.
inline constexpr std::size_t kMaxStoredToolPresets = 10'000;
// The most memory the stored library's JSON values may take (see
// parseJsonText): far above what that many presets take.
inline constexpr std::int64_t kMaxStoredToolTreeBytes = std::int64_t(16) << 20;
// The longest stored library text read: that many presets with long names
// take less. A longer text is refused before it is parsed, and is never
// copied beside: the copy would make every later start read it again
// without a word (a 60 MB copy held each start for seconds). The file keeps
// it as it is, and each start says so.
inline constexpr qsizetype kMaxStoredToolTextLength = qsizetype(4) << 20;

struct StoredToolLibrary {
    std::vector<ToolPreset> presets;
    std::optional<QString> unreadable;
    std::vector<ClampedToolValue> clamped;
};
StoredToolLibrary readStoredToolLibrary(const QSettings& settings);

// A stored library that does not read: why, and the key its text is kept
// under; empty when the text is longer than `kMaxStoredToolTextLength` or
// the copy would take the preference file past its bound
// (`UserPreferences::kMaxFileBytes`, beyond which the next start would
// refuse the whole file): then the text is kept nowhere else, and the library
// must not be written over it.
struct UnreadableToolLibrary {
    QString reason;
    QString keptUnder;
};
// When the stored library does not read, copies its value beside it (unless
// a copy already holds that value, or the copy does not fit in the file),
// and says why and where; none when it reads. A value written by hand
// without the ini quoting is copied as the text the file holds, byte for
// byte, not as QSettings cut it.
// Called before every write of the library, so the user's tools are never
// lost with a text that cannot be read.
std::optional<UnreadableToolLibrary> keepUnreadableToolLibrary(QSettings& settings);

// A copy kept beside the library by an earlier version, longer than
// `kMaxStoredToolTextLength`: a copy the reader no longer makes, which made
// every start read the preference file's megabytes again without a word.
// It is moved out of the preferences, once, into a text file beside them
// (`file`); `failure` holds why it could not be, the copy then staying
// where it is.
struct MovedToolLibraryCopy {
    QString key;
    QString file;
    std::optional<QString> failure;
};
// Moves each such copy of `settings` out as said above, the file named after
// its key ("quarv_tool_library_v1_unreadable.txt", then "_2.txt" ... for a
// name already taken by other text), and removes the key once the file is
// written; none when the preferences hold no such copy.
std::vector<MovedToolLibraryCopy> moveLongToolLibraryCopiesOut(QSettings& settings);

}  // namespace quarv
