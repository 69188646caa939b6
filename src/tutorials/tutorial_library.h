#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "tutorials/guided_tutorial_target.h"
#include "utils/json_text.h"

class QSettings;

namespace quarv {

// A tutorial library: an ordered list of short courses, each with the steps
// the tutorials dialog shows as text and the guided steps the overlay plays
// over the live window. Stored as a ".qtuto" file (JSON, "format"
// "quarv_tutorial_library", "version" 1).

// Preferences of the tutorials.
inline constexpr char kTutorialLibraryPathPreference[] = "quarv_tutorial_library_path";

// One step of the course text.
struct TutorialStep {
    QString title{};
    QString body{};
    QStringList points{};  // none empty
    std::optional<QString> note{};
    // The control the step highlights when the tutorial is played.
    std::optional<GuidedTutorialTarget> guideTarget{};
    std::optional<QString> guideLocation{};

    Json toJson() const;
    // Tolerant: anything missing or unusable takes its default.
    static TutorialStep fromJson(const Json& value);

    bool operator==(const TutorialStep&) const = default;
};

// One step as the overlay plays it.
struct GuidedTutorialStep {
    QString title{};
    QString body{};
    GuidedTutorialTarget target = GuidedTutorialTarget::workspaceCanvas;
    QString location{};

    bool operator==(const GuidedTutorialStep&) const = default;
};

Json guidedStepToJson(const GuidedTutorialStep& step);
// Nothing when the value names no target exactly.
std::optional<GuidedTutorialStep> guidedStepFromJson(const Json& value);

// What the tutorials dialog hands to the page to play.
struct GuidedTutorialSequence {
    QString title{};
    std::vector<GuidedTutorialStep> steps{};
};

// The icon table: keys in the order of the editor's drop-down, each with a
// Material Design pictogram.
const QStringList& tutorialIconKeys();
// The key's pictogram, or "school"'s for a key the table does not hold.
QString iconForName(const QString& key);
// The first key whose pictogram is `pictogram`, else "school".
QString iconNameForData(const QString& pictogram);
// "Cours" / "Lesson" for "school" and for keys the table does not hold.
QString iconDisplayName(const Translate& tr, const QString& key);

struct Tutorial {
    QString id{};
    QString title{};
    QString summary{};
    // The key stored in the file; kept as read even when the table does not
    // hold it.
    QString iconName = QStringLiteral("school");
    // The pictogram drawn.
    QString icon = QStringLiteral("school");
    std::vector<TutorialStep> steps{};  // never empty after reading
    std::vector<GuidedTutorialStep> guidedSteps{};

    // Given a key: the key kept, the pictogram from the table.
    void setIconKey(const QString& key);
    // Given a pictogram: the pictogram kept, the key found from it.
    void setIconPictogram(const QString& pictogram);

    // The steps to play: the course steps that have a target, when there is
    // at least one (with their location, or the target's French default);
    // otherwise the stored guided steps. A tutorial can be started only when
    // this is not empty.
    std::vector<GuidedTutorialStep> effectiveGuidedSteps() const;

    Json toJson() const;
    static Tutorial fromJson(const Json& value);

    bool operator==(const Tutorial&) const = default;
};

// "tutorial_" and microseconds since the epoch, never the same twice in a run.
QString newTutorialId();

// Text readers: missing, null or blank after trimming gives the fallback
// (or nothing); numbers and flags are read as their text ("3", "2.5", "true");
// the result is trimmed.
QString stringFromJson(const Json* value, const QString& fallback);
std::optional<QString> nullableStringFromJson(const Json* value);

// {"format", "version", "tutorials"}.
Json libraryToJson(const std::vector<Tutorial>& tutorials);
// The file's text: two-space indentation, UTF-8. The same library always
// gives the same text.
QByteArray tutorialLibraryText(const std::vector<Tutorial>& tutorials);
// The memory a library read may take, its JSON tree and its tutorials:
// far beyond any library written (a few hundred kilobytes).
inline constexpr std::int64_t kMaxTutorialLibraryBytes = std::int64_t(64) << 20;

// Reads a library: the root's "tutorials" array, or a root array. Raises a
// FormatError on invalid UTF-8 or JSON, with "Format de didacticiels
// invalide." when no array is found, and with "Tutorial library too large to
// read: more than N MiB in memory." beyond `maxBytes`, before it is all built.
std::vector<Tutorial> tutorialsFromJson(const QByteArray& text,
                                        std::int64_t maxBytes = kMaxTutorialLibraryBytes);

// Paths. The default active file is "didacticiels.qtuto" in a "Quarv" folder
// of the user's data folder (the working folder when there is none).
QString defaultTutorialLibraryPath();
// ".qtuto" appended unless the path ends with it in any letter case.
QString withTutorialExtension(const QString& path);
// The part after the last slash or backslash.
QString tutorialFileName(const QString& path);

// Reads a library file (UTF-8 JSON).
std::vector<Tutorial> readTutorialLibraryFile(const QString& path);
// Writes a library file, creating missing folders; the old file is replaced
// only once the new one is complete. Raises a FormatError on failure.
void writeTutorialLibraryFile(const QString& path, const std::vector<Tutorial>& tutorials);

// The first load of the tutorials dialog: the active file named by the
// preference (else the default path), with the extension ensured. A missing
// file is created from the library resource at `resourcePath`, or from the
// built-in tutorials in `tr`'s language when the resource cannot be read.
// The path is remembered only on success. Raises a FormatError when the
// file cannot be read or written; an existing file is never overwritten.
struct ActiveTutorialLibrary {
    std::vector<Tutorial> tutorials{};
    QString path{};
};
ActiveTutorialLibrary loadActiveTutorialLibrary(QSettings& settings, const QString& resourcePath,
                                                const Translate& tr);
void rememberTutorialLibraryPath(QSettings& settings, const QString& path);

}  // namespace quarv
