/*
 * Turns tutorial libraries into JSON and back, and finds or creates the active library file. On
 * reading, bytes become a JSON tree, then each entry becomes a Tutorial whose missing or unusable
 * parts are filled with defaults, under one memory bound shared by the tree and the tutorials. The
 * text and member helpers report "absent" as null or nothing, so the readers pick their fallbacks
 * in one place. The icon table links the key stored in files with the pictogram drawn and the name
 * displayed. Loading the active library tries its file, then the resource, then the built-in list,
 * and remembers the path last.
 */
#include "tutorials/tutorial_library.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <array>

#include "tutorials/builtin_tutorials.h"
#include "utils/atomic_file.h"
#include "utils/bounded_read.h"
#include "utils/format_error.h"
#include "utils/heap_bytes.h"
#include "utils/iso_date_time.h"

namespace quarv {

namespace {

struct IconRow {
    const char* key;
    const char* pictogram;
    const char* frenchName;
    const char* englishName;
};

// Row order matters: the first row is the fallback for unknown keys and pictograms, and
// tutorialIconKeys() lists the rows in this order. The array size must match the number of rows,
// since too few would leave null pointers that the lookups read.
constexpr std::array<IconRow, 11> kIcons{{
    {"school", "school", "Cours", "Lesson"},
    {"rocket", "rocket_launch", "Fusee", "Rocket"},
    {"route", "route", "Trace", "Trace"},
    {"polyline", "polyline", "Contour", "Contour"},
    {"tune", "tune", "Reglages", "Settings"},
    {"machining", "precision_manufacturing", "Usinage", "Machining"},
    {"camera", "center_focus_strong", "Camera", "Camera"},
    {"bank", "inventory_2", "Banque", "Bank"},
    {"foam3d", "view_in_ar", "3D", "3D"},
    {"checklist", "fact_check", "Liste", "Checklist"},
    {"tools", "handyman", "Outils", "Tools"},
}};

// Library files are small; anything this large is not one.
constexpr qint64 kMaxLibraryFileBytes = qint64(64) << 20;

// What a tutorial read keeps in memory, roughly: its record with its lists,
// a made-up id, and its texts. A file of short values ("[{},{},...]") makes
// a tutorial with its default step of every three bytes.
std::int64_t heldBytes(const Tutorial& tutorial) {
    // Flat charges per record, added to the heap size of its texts. An entry "{}" reads as a
    // tutorial with one default step and no points, so it is charged 512 + 256 = 768 bytes plus
    // its texts.
    constexpr std::int64_t kTutorialBytes = 512;
    constexpr std::int64_t kStepBytes = 256;
    constexpr std::int64_t kPointBytes = 32;
    constexpr std::int64_t kGuidedStepBytes = 128;
    std::int64_t bytes = kTutorialBytes + heapTextBytes(tutorial.id) +
                         heapTextBytes(tutorial.title) + heapTextBytes(tutorial.summary) +
                         heapTextBytes(tutorial.iconName);
    for (const TutorialStep& step : tutorial.steps) {
        bytes += kStepBytes + heapTextBytes(step.title) + heapTextBytes(step.body) +
                 heapTextBytes(step.note.value_or(QString())) +
                 heapTextBytes(step.guideLocation.value_or(QString()));
        for (const QString& point : step.points) {
            bytes += kPointBytes + heapTextBytes(point);
        }
    }
    for (const GuidedTutorialStep& step : tutorial.guidedSteps) {
        bytes += kGuidedStepBytes + heapTextBytes(step.title) + heapTextBytes(step.body) +
                 heapTextBytes(step.location);
    }
    return bytes;
}

QString libraryTooLargeReason(std::int64_t maxBytes) {
    // The shift turns bytes into whole MiB, rounding down: 64 << 20 prints as 64.
    return QStringLiteral("Tutorial library too large to read: more than %1 MiB in memory.")
        .arg(maxBytes >> 20);
}

// Exact, case-sensitive lookup. Null means an unknown key, and the callers then use the first row.
const IconRow* iconRow(const QString& key) {
    for (const IconRow& row : kIcons) {
        if (key == QLatin1String(row.key)) {
            return &row;
        }
    }
    return nullptr;
}

// Null both for a missing key and for a value that is not an object. The pointer refers into
// `object`, so it must not outlive it.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An entry that is not an object reads as an empty one, so every default
// applies.
const Json& asObject(const Json& value) {
    // Static because a reference to it is returned; a local object would be gone by then.
    static const Json emptyObject = Json::object();
    return value.is_object() ? value : emptyObject;
}

Json text(const QString& value) {
    return value.toStdString();
}

// An absent text is written as an explicit null, which nullableStringFromJson() reads back as
// nothing.
Json optionalText(const std::optional<QString>& value) {
    return value ? text(*value) : Json(nullptr);
}

std::optional<GuidedTutorialTarget> targetOf(const Json* value) {
    const std::optional<QString> name = nullableStringFromJson(value);
    return name ? targetFromName(*name) : std::nullopt;
}

}  // namespace

QString stringFromJson(const Json* value, const QString& fallback) {
    return nullableStringFromJson(value).value_or(fallback);
}

std::optional<QString> nullableStringFromJson(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    // Strings are taken directly because encoding them would add quotes. Any other value becomes
    // its JSON text, including an array or object.
    const QString read = value->is_string()
                             ? QString::fromStdString(value->get_ref<const std::string&>())
                             : QString::fromStdString(encodeJson(*value, false));
    const QString trimmed = read.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

Json TutorialStep::toJson() const {
    Json object = Json::object();
    object["title"] = text(title);
    object["body"] = text(body);
    object["points"] = jsonArrayOf(points, text);
    object["note"] = optionalText(note);
    object["guideTarget"] =
        guideTarget ? text(guidedTutorialTargetName(*guideTarget)) : Json(nullptr);
    object["guideLocation"] = optionalText(guideLocation);
    return object;
}

TutorialStep TutorialStep::fromJson(const Json& value) {
    const Json& object = asObject(value);
    TutorialStep step;
    step.title = stringFromJson(member(object, "title"), QStringLiteral("Etape"));
    step.body = stringFromJson(member(object, "body"), QString());
    const Json* points = member(object, "points");
    // A "points" value that is not an array is ignored, and blank or null entries are dropped,
    // which keeps the list free of empty points.
    if (points != nullptr && points->is_array()) {
        for (const Json& point : *points) {
            if (const auto read = nullableStringFromJson(&point)) {
                step.points.push_back(*read);
            }
        }
    }
    step.note = nullableStringFromJson(member(object, "note"));
    step.guideTarget = targetOf(member(object, "guideTarget"));
    step.guideLocation = nullableStringFromJson(member(object, "guideLocation"));
    // Only a step with a target gets a default location. Once filled in, it is an ordinary value,
    // so toJson() writes it to the file at the next save.
    if (!step.guideLocation && step.guideTarget) {
        step.guideLocation = defaultTargetLocation(*step.guideTarget, identityTr);
    }
    return step;
}

Json guidedStepToJson(const GuidedTutorialStep& step) {
    Json object = Json::object();
    object["title"] = text(step.title);
    object["body"] = text(step.body);
    object["target"] = text(guidedTutorialTargetName(step.target));
    object["location"] = text(step.location);
    return object;
}

std::optional<GuidedTutorialStep> guidedStepFromJson(const Json& value) {
    const Json& object = asObject(value);
    const std::optional<GuidedTutorialTarget> target = targetOf(member(object, "target"));
    // A guided step cannot exist without a target, so the entry is dropped, whereas a course step
    // without one is kept as plain text.
    if (!target) {
        return std::nullopt;
    }
    return GuidedTutorialStep{
        .title = stringFromJson(member(object, "title"), QStringLiteral("Etape guidee")),
        .body = stringFromJson(member(object, "body"), QString()),
        .target = *target,
        .location =
            stringFromJson(member(object, "location"), defaultTargetLocation(*target, identityTr)),
    };
}

const QStringList& tutorialIconKeys() {
    // Built once on first use; the returned reference stays valid until the program ends.
    static const QStringList keys = [] {
        QStringList all;
        for (const IconRow& row : kIcons) {
            all.push_back(QString::fromLatin1(row.key));
        }
        return all;
    }();
    return keys;
}

QString iconForName(const QString& key) {
    const IconRow* row = iconRow(key);
    return QString::fromLatin1(row != nullptr ? row->pictogram : kIcons[0].pictogram);
}

// The reverse of iconForName(): "rocket_launch" gives "rocket".
QString iconNameForData(const QString& pictogram) {
    for (const IconRow& row : kIcons) {
        if (pictogram == QLatin1String(row.pictogram)) {
            return QString::fromLatin1(row.key);
        }
    }
    return QString::fromLatin1(kIcons[0].key);
}

QString iconDisplayName(const Translate& tr, const QString& key) {
    const IconRow* row = iconRow(key);
    if (row == nullptr) {
        row = &kIcons[0];
    }
    return tr(QString::fromUtf8(row->frenchName), QString::fromUtf8(row->englishName));
}

// Keeps an unknown key so that saving writes it back unchanged: "star" leaves iconName as "star"
// while the icon drawn is "school".
void Tutorial::setIconKey(const QString& key) {
    iconName = key;
    icon = iconForName(key);
}

// toJson() stores only iconName, so a pictogram outside the table is drawn for now but reads back
// as "school".
void Tutorial::setIconPictogram(const QString& pictogram) {
    icon = pictogram;
    iconName = iconNameForData(pictogram);
}

// The two sources are never mixed. With three course steps of which only the second has a target,
// the result is that single step, and the stored guided steps are ignored.
std::vector<GuidedTutorialStep> Tutorial::effectiveGuidedSteps() const {
    std::vector<GuidedTutorialStep> fromSteps;
    for (const TutorialStep& step : steps) {
        if (step.guideTarget) {
            fromSteps.push_back(GuidedTutorialStep{
                .title = step.title,
                .body = step.body,
                .target = *step.guideTarget,
                .location = step.guideLocation.value_or(
                    defaultTargetLocation(*step.guideTarget, identityTr)),
            });
        }
    }
    return fromSteps.empty() ? guidedSteps : fromSteps;
}

Json Tutorial::toJson() const {
    Json object = Json::object();
    object["id"] = text(id);
    object["title"] = text(title);
    object["summary"] = text(summary);
    // The key goes into the file, not the pictogram; fromJson() derives the pictogram from it
    // again.
    object["icon"] = text(iconName);
    object["steps"] = jsonArrayOf(steps);
    object["guidedSteps"] = jsonArrayOf(guidedSteps, guidedStepToJson);
    return object;
}

Tutorial Tutorial::fromJson(const Json& value) {
    const Json& object = asObject(value);
    Tutorial tutorial;
    tutorial.id = stringFromJson(member(object, "id"), QString());
    // A blank or missing id is replaced at each read, so such a tutorial gets a different id every
    // time until it is saved.
    if (tutorial.id.isEmpty()) {
        tutorial.id = newTutorialId();
    }
    tutorial.title = stringFromJson(member(object, "title"), QStringLiteral("Didacticiel"));
    tutorial.summary = stringFromJson(member(object, "summary"), QString());
    tutorial.setIconKey(stringFromJson(member(object, "icon"), QStringLiteral("school")));
    const Json* steps = member(object, "steps");
    if (steps != nullptr && steps->is_array()) {
        for (const Json& step : *steps) {
            tutorial.steps.push_back(TutorialStep::fromJson(step));
        }
    }
    // Covers a missing list, a value that is not an array and an empty array. An array holding an
    // unusable entry, such as [5], does not come here: that entry has already become a default
    // step.
    if (tutorial.steps.empty()) {
        tutorial.steps.push_back(TutorialStep{
            .title = QStringLiteral("Etape 1"),
            .body = QStringLiteral("Description du didacticiel."),
        });
    }
    const Json* guided = member(object, "guidedSteps");
    if (guided != nullptr && guided->is_array()) {
        for (const Json& step : *guided) {
            if (auto read = guidedStepFromJson(step)) {
                tutorial.guidedSteps.push_back(std::move(*read));
            }
        }
    }
    return tutorial;
}

QString newTutorialId() {
    return QStringLiteral("tutorial_%1").arg(uniqueEpochMicroseconds());
}

Json libraryToJson(const std::vector<Tutorial>& tutorials) {
    Json root = Json::object();
    // The reader in tutorialsFromJson() looks only at "tutorials", so a root without these two
    // fields still loads.
    root["format"] = "quarv_tutorial_library";
    root["version"] = 1;
    root["tutorials"] = jsonArrayOf(tutorials);
    return root;
}

QByteArray tutorialLibraryText(const std::vector<Tutorial>& tutorials) {
    return QByteArray::fromStdString(encodeJson(libraryToJson(tutorials), true));
}

std::vector<Tutorial> tutorialsFromJson(const QByteArray& bytes, std::int64_t maxBytes) {
    // The tree read takes at most half of the bound, the tutorials read
    // from it the rest.
    Json root;
    try {
        // With the default bound of 64 MiB, the tree may take 32 MiB and the tutorials the other
        // 32 MiB.
        root = parseJsonDocument(bytes, maxBytes / 2);
    } catch (const JsonTextError& error) {
        // Only the size error is reworded, so that the message names the caller's whole bound and
        // not the half given to the parser. Other parse errors pass through unchanged.
        if (!error.tooLarge()) {
            throw;
        }
        throw FormatError(libraryTooLargeReason(maxBytes));
    }
    const JsonTreeRelease release(root);
    // An object without "tutorials" gives null here and is refused below, as is a root that is
    // neither object nor array.
    const Json* list = root.is_object() ? member(root, "tutorials") : &root;
    if (list == nullptr || !list->is_array()) {
        throw FormatError(QStringLiteral("Format de didacticiels invalide."));
    }
    std::vector<Tutorial> tutorials;
    // The tree is charged its full half whatever its real size, because it stays in memory while
    // the tutorials are built.
    std::int64_t used = maxBytes / 2;
    for (const Json& entry : *list) {
        Tutorial tutorial = Tutorial::fromJson(entry);
        // Counted before the tutorial is stored, so the bound is passed by at most the one
        // tutorial just built. Reaching the bound exactly is still accepted.
        used += heldBytes(tutorial);
        if (used > maxBytes) {
            throw FormatError(libraryTooLargeReason(maxBytes));
        }
        tutorials.push_back(std::move(tutorial));
    }
    return tutorials;
}

QString defaultTutorialLibraryPath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QDir::currentPath();
    }
    // Only joins the path; writeTutorialLibraryFile() creates the folder when it is needed.
    return QDir(base).filePath(QStringLiteral("Quarv/didacticiels.qtuto"));
}

QString withTutorialExtension(const QString& path) {
    return path.endsWith(QLatin1String(".qtuto"), Qt::CaseInsensitive)
               ? path
               : path + QStringLiteral(".qtuto");
}

QString tutorialFileName(const QString& path) {
    // lastIndexOf() gives -1 when a separator is absent, so a bare name has cut = -1 and mid(0)
    // returns it whole. Both separators count on every platform.
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

std::vector<Tutorial> readTutorialLibraryFile(const QString& path) {
    // Two limits apply: one on the file's bytes here, and the default memory bound inside
    // tutorialsFromJson().
    return tutorialsFromJson(readRegularFile(path, kMaxLibraryFileBytes));
}

void writeTutorialLibraryFile(const QString& path, const std::vector<Tutorial>& tutorials) {
    // The absolute folder is used so that a bare file name also has a folder to create; mkpath()
    // succeeds when the folder already exists.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw FormatError(QStringLiteral("Cannot create the folder ") + folder);
    }
    if (const auto error = writeFileAtomically(path, tutorialLibraryText(tutorials))) {
        throw FormatError(*error);
    }
}

void rememberTutorialLibraryPath(QSettings& settings, const QString& path) {
    settings.setValue(QLatin1String(kTutorialLibraryPathPreference), path);
}

ActiveTutorialLibrary loadActiveTutorialLibrary(QSettings& settings, const QString& resourcePath,
                                                const Translate& tr) {
    QString path =
        settings.value(QLatin1String(kTutorialLibraryPathPreference)).toString().trimmed();
    if (path.isEmpty()) {
        path = defaultTutorialLibraryPath();
    }
    // Must come before the existence test, so that the path tested, written and remembered is the
    // same one.
    path = withTutorialExtension(path);

    std::vector<Tutorial> tutorials;
    // Seeding happens only when nothing is at the path. A file that exists but cannot be read
    // raises an error here instead, which keeps its contents from being replaced.
    if (!pathNamesNothing(path)) {
        tutorials = readTutorialLibraryFile(path);
    } else {
        // Optional, so that a resource holding a valid but empty library is kept as an empty list
        // and not mistaken for an unreadable one.
        std::optional<std::vector<Tutorial>> seed;
        try {
            seed = readTutorialLibraryFile(resourcePath);
        } catch (const FormatError&) {
            // An unreadable resource: the built-in list stands in.
        }
        tutorials = seed ? std::move(*seed) : buildTutorials(tr);
        // Once written, the file is what later loads read, so `tr` decides the language of
        // built-in tutorials only at this moment.
        writeTutorialLibraryFile(path, tutorials);
    }
    // Reached only if nothing above threw, so a failed load leaves the preference as it was.
    rememberTutorialLibraryPath(settings, path);
    return {std::move(tutorials), path};
}

}  // namespace quarv
