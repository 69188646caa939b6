/*
 * Tests how tutorial libraries are read from JSON, written back and found at start. The read tests
 * pass short literals through the helpers below to tutorialsFromJson and check defaults, cleaning
 * and refusals. The write tests pin the exact text and read it back, which holds the reader and
 * the writer to one format. The active-library tests give loadActiveTutorialLibrary a settings
 * file and check the path it settles on, the tutorials it returns, the file on disk and the
 * preference it leaves behind.
 */
#include "tutorials/tutorial_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "document/qt_print.h"
#include "file_bytes.h"
#include "support/fifo_watch.h"
#include "support/unresolved_paths.h"
#include "tutorials/builtin_tutorials.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

using testing::FifoWatch;
using testing::readFileBytes;
using testing::UnresolvedPaths;
using testing::writeFileBytes;

using T = GuidedTutorialTarget;

// Picks the second text of a French and English pair, so built-ins and icon names come out in
// English. The icon test shows the contrast: identityTr gives "Cours" where this gives "Lesson".
QString english(const QString& /*french*/, const QString& englishText) {
    return englishText;
}

// The length is taken up to the first NUL, so a literal must not hold one. A FormatError passes
// through to the caller.
std::vector<Tutorial> read(const char* json) {
    return tutorialsFromJson(QByteArray(json));
}

// Uses EXPECT because ASSERT cannot return from a function with a result. After a wrong count the
// test therefore goes on, and an empty list yields a default tutorial instead of an index out of
// range.
Tutorial readOne(const char* json) {
    const std::vector<Tutorial> tutorials = read(json);
    EXPECT_EQ(tutorials.size(), 1u);
    return tutorials.empty() ? Tutorial() : tutorials[0];
}

// A null string means the text was read without an error, so a test for a non-empty result is a
// test that the reader threw. Exceptions of another type escape and fail the test.
QString errorOf(const char* json) {
    try {
        read(json);
    } catch (const FormatError& error) {
        return error.message();
    }
    return QString();
}

// The root may be a bare list or an object holding one under "tutorials".
TEST(TutorialLibraryReadTest, EmptyLibrariesAndRefusals) {
    EXPECT_TRUE(read("[]").empty());
    EXPECT_TRUE(read(R"({"tutorials": []})").empty());
    // A list of the wrong type, a missing list and a root that is neither form all get the same
    // message.
    EXPECT_EQ(errorOf(R"({"tutorials": {}})"), "Format de didacticiels invalide.");
    EXPECT_EQ(errorOf(R"({"format": "quarv_tutorial_library"})"),
              "Format de didacticiels invalide.");
    EXPECT_EQ(errorOf("3"), "Format de didacticiels invalide.");
    // For broken JSON and for a byte that UTF-8 does not allow, only the fact of an error is
    // checked, not its wording.
    EXPECT_FALSE(errorOf("[{").isEmpty());
    EXPECT_FALSE(errorOf("[\"\xff\"]").isEmpty());
}

// A file of empty objects makes a tutorial with its default step of every
// three bytes (3 MB of them took 544 MB): the tree read takes at most half
// of the bound and the tutorials read from it the rest, or the library is
// refused while it is read. Each such tutorial keeps about 1 KiB.
TEST(TutorialLibraryReadTest, LibraryBeyondItsMemoryBoundIsRefused) {
    // Builds a list of empty objects: objects(3) is "[{},{},{}]".
    const auto objects = [](int count) {
        QByteArray text = "[";
        for (int i = 0; i < count; ++i) {
            text += i == 0 ? "{}" : ",{}";
        }
        return text + "]";
    };
    // 2 shifted left by 20 is 2,097,152 bytes, the "2 MiB" named in the expected message; the two
    // must change together.
    constexpr std::int64_t kBound = std::int64_t(2) << 20;
    const QString refused =
        QStringLiteral("Tutorial library too large to read: more than 2 MiB in memory.");
    // Does the work of errorOf with the bound passed on; an empty result means the text was
    // accepted.
    const auto errorWithin = [&](const QByteArray& text) {
        try {
            tutorialsFromJson(text, kBound);
        } catch (const FormatError& error) {
            return error.message();
        }
        return QString();
    };
    // At about 1 KiB each, 500 tutorials need about half a MiB and fit. 1500 need about 1.5 MiB
    // beside the tree they are read from and are refused, and 40000 are far beyond the bound
    // though their text is only 120,001 bytes.
    EXPECT_EQ(tutorialsFromJson(objects(500), kBound).size(), 500u);
    EXPECT_EQ(errorWithin(objects(1500)), refused);
    EXPECT_EQ(errorWithin(objects(40000)), refused);
    // The same 1500 objects are read under the default bound, so the refusal above comes from the
    // bound and not from the text.
    EXPECT_EQ(tutorialsFromJson(objects(1500)).size(), 1500u);
}

TEST(TutorialLibraryReadTest, TutorialDefaults) {
    // An entry that is no object, steps that are no list, an empty list and null steps all end in
    // the same default tutorial. A title of blanks counts as missing.
    for (const char* json : {"[1]", R"([{"steps": 4}])", R"([{"steps": []}])",
                             R"([{"title": "  ", "icon": "", "steps": null}])"}) {
        const Tutorial tutorial = readOne(json);
        EXPECT_EQ(tutorial.title, "Didacticiel") << json;
        EXPECT_EQ(tutorial.summary, "");
        EXPECT_EQ(tutorial.iconName, "school");
        // The rest of a generated id is left unchecked.
        EXPECT_TRUE(tutorial.id.startsWith("tutorial_"));
        ASSERT_EQ(tutorial.steps.size(), 1u);
        EXPECT_EQ(tutorial.steps[0],
                  (TutorialStep{.title = "Etape 1", .body = "Description du didacticiel."}));
        EXPECT_TRUE(tutorial.guidedSteps.empty());
    }
    // Numbers and booleans in text fields are turned into text, not refused: the id 3 becomes "3".
    const Tutorial numbers = readOne(R"([{"id": 3, "title": 2.5, "summary": true}])");
    EXPECT_EQ(numbers.id, "3");
    EXPECT_EQ(numbers.title, "2.5");
    EXPECT_EQ(numbers.summary, "true");
}

TEST(TutorialLibraryReadTest, StepsAndTheirCleaning) {
    // Five entries give five steps: an unusable entry becomes a default step here, whereas guided
    // steps without a target are dropped.
    const Tutorial tutorial = readOne(R"([{"steps": [
        "not a step",
        {"title": " Outils ", "body": " b ", "points": ["  a ", "", null, 3], "note": "  "},
        {"guideTarget": "importFile"},
        {"guideTarget": "ImportFile", "guideLocation": "ici"},
        {"points": "a"}]}])");
    ASSERT_EQ(tutorial.steps.size(), 5u);
    // The title has no number, unlike the "Etape 1" of a tutorial that has no steps at all.
    EXPECT_EQ(tutorial.steps[0], (TutorialStep{.title = "Etape"}));
    // Title and body are trimmed. Of the four points, "  a " becomes "a", the empty one and the
    // null go, and 3 becomes "3". A note of blanks is left unset.
    EXPECT_EQ(tutorial.steps[1],
              (TutorialStep{.title = "Outils", .body = "b", .points = {"a", "3"}}));
    EXPECT_EQ(tutorial.steps[2].guideTarget, T::importFile);
    // The reader's default location is French whatever the interface language.
    EXPECT_EQ(tutorial.steps[2].guideLocation, "Barre du haut > bouton Importer DXF/SVG.");
    // Target names are matched by case, so "ImportFile" is unknown. Only the target is lost; the
    // location given with it stays.
    EXPECT_EQ(tutorial.steps[3].guideTarget, std::nullopt);
    EXPECT_EQ(tutorial.steps[3].guideLocation, "ici");
    // A lone string is not taken as a list of one point.
    EXPECT_TRUE(tutorial.steps[4].points.isEmpty());
}

TEST(TutorialLibraryReadTest, GuidedStepsWithoutTargetAreDropped) {
    const Tutorial tutorial = readOne(R"([{"guidedSteps": [
        {"title": "un", "target": "settings"},
        {"title": "sans"},
        {"title": "vide", "target": " "},
        {"title": "casse", "target": "Settings"},
        7,
        {"target": " exportPdf ", "location": "  la  "}]}])");
    // Of six entries two stay. The others have no target, a blank one, one in the wrong case, or
    // are no object.
    ASSERT_EQ(tutorial.guidedSteps.size(), 2u);
    // A missing location is filled in from the target.
    EXPECT_EQ(tutorial.guidedSteps[0],
              (GuidedTutorialStep{.title = "un",
                                  .body = "",
                                  .target = T::settings,
                                  .location = "Barre du haut > bouton Reglages."}));
    // The target is trimmed before it is looked up, so " exportPdf " is found; a missing title
    // gets a default of its own.
    EXPECT_EQ(
        tutorial.guidedSteps[1],
        (GuidedTutorialStep{.title = "Etape guidee", .target = T::exportPdf, .location = "la"}));
}

TEST(TutorialLibraryReadTest, IconKeys) {
    // "star" is not among the keys offered below. The icon shown falls back to "school", but the
    // stored key stays as it was read, so saving the library again does not change it.
    const Tutorial star = readOne(R"([{"icon": "star"}])");
    EXPECT_EQ(star.iconName, "star");
    EXPECT_EQ(star.icon, "school");
    EXPECT_EQ(iconDisplayName(identityTr, star.iconName), "Cours");
    EXPECT_EQ(iconDisplayName(english, star.iconName), "Lesson");
    EXPECT_EQ(star.toJson()["icon"], "star");

    EXPECT_EQ(iconForName("bank"), "inventory_2");
    // The reverse lookup, from icon data to key; data no key uses gives "school".
    EXPECT_EQ(iconNameForData("view_in_ar"), "foam3d");
    EXPECT_EQ(iconNameForData("star"), "school");
    EXPECT_EQ(iconDisplayName(english, "machining"), "Machining");
    EXPECT_EQ(iconDisplayName(english, "route"), "Trace");
    // The comparison covers the order of the keys as well as their names.
    EXPECT_EQ(tutorialIconKeys(),
              (QStringList{"school", "rocket", "route", "polyline", "tune", "machining", "camera",
                           "bank", "foam3d", "checklist", "tools"}));
}

TEST(TutorialLibraryReadTest, EffectiveGuidedSteps) {
    // Two targeted steps win over four stored guided steps.
    const Tutorial targeted = readOne(R"([{"steps": [
        {"title": "a", "body": "x", "guideTarget": "addCircle"},
        {"title": "b"},
        {"title": "c", "guideTarget": "settings", "guideLocation": "roue"}],
      "guidedSteps": [{"target": "newProject"}, {"target": "openProject"},
                      {"target": "saveProject"}, {"target": "exportDxf"}]}])");
    // Step "b" has no target and is left out. "a" gets the default location of its target, "c"
    // keeps the one it was given.
    EXPECT_EQ(targeted.effectiveGuidedSteps(),
              (std::vector<GuidedTutorialStep>{
                  {"a", "x", T::addCircle, "Barre flottante en bas du canevas > cercle."},
                  {"c", "", T::settings, "roue"}}));
    // With no targeted step the stored guided steps are used, even a single one.
    const Tutorial stored = readOne(R"([{"guidedSteps": [{"target": "newProject"}]}])");
    ASSERT_EQ(stored.effectiveGuidedSteps().size(), 1u);
    EXPECT_EQ(stored.effectiveGuidedSteps()[0].target, T::newProject);
    EXPECT_TRUE(readOne("[{}]").effectiveGuidedSteps().empty());
}

// Pins the file format byte for byte: the order of the fields, the indent of two spaces and no
// newline at the end. Unset optional values are written as null, while an empty list of points is
// written as [].
TEST(TutorialLibraryWriteTest, ExactTextAndStableResave) {
    Tutorial tutorial{.id = "t1", .title = "Titre", .summary = ""};
    tutorial.setIconKey("star");
    tutorial.steps = {
        {.title = "Etape", .body = "B", .points = {"p"}},
        {.title = "Cible", .note = "n", .guideTarget = T::exportDxf, .guideLocation = "haut"}};
    tutorial.guidedSteps = {{.title = "G", .body = "", .target = T::contourBank, .location = "L"}};
    const QByteArray text = tutorialLibraryText({tutorial});
    EXPECT_EQ(text,
              "{\n"
              "  \"format\": \"quarv_tutorial_library\",\n"
              "  \"version\": 1,\n"
              "  \"tutorials\": [\n"
              "    {\n"
              "      \"id\": \"t1\",\n"
              "      \"title\": \"Titre\",\n"
              "      \"summary\": \"\",\n"
              "      \"icon\": \"star\",\n"
              "      \"steps\": [\n"
              "        {\n"
              "          \"title\": \"Etape\",\n"
              "          \"body\": \"B\",\n"
              "          \"points\": [\n"
              "            \"p\"\n"
              "          ],\n"
              "          \"note\": null,\n"
              "          \"guideTarget\": null,\n"
              "          \"guideLocation\": null\n"
              "        },\n"
              "        {\n"
              "          \"title\": \"Cible\",\n"
              "          \"body\": \"\",\n"
              "          \"points\": [],\n"
              "          \"note\": \"n\",\n"
              "          \"guideTarget\": \"exportDxf\",\n"
              "          \"guideLocation\": \"haut\"\n"
              "        }\n"
              "      ],\n"
              "      \"guidedSteps\": [\n"
              "        {\n"
              "          \"title\": \"G\",\n"
              "          \"body\": \"\",\n"
              "          \"target\": \"contourBank\",\n"
              "          \"location\": \"L\"\n"
              "        }\n"
              "      ]\n"
              "    }\n"
              "  ]\n"
              "}");
    // Reading the text back must give an equal tutorial, so each null returns to an unset value
    // and the unknown icon key survives.
    EXPECT_EQ(tutorialsFromJson(text), std::vector<Tutorial>{tutorial});
    EXPECT_EQ(tutorialLibraryText({}),
              "{\n  \"format\": \"quarv_tutorial_library\",\n"
              "  \"version\": 1,\n  \"tutorials\": []\n}");
}

TEST(TutorialLibraryWriteTest, SavingTwiceWritesTheSameText) {
    QTemporaryDir dir;
    // The folder "a" does not exist yet, so the writer has to make it.
    const QString first = dir.filePath("a/first.qtuto");
    const QString second = dir.filePath("second.qtuto");
    writeTutorialLibraryFile(first, buildTutorials(english));
    // The second file is written from what was read from the first, so equal bytes mean that
    // reading and writing again changes nothing.
    writeTutorialLibraryFile(second, readTutorialLibraryFile(first));
    EXPECT_EQ(readFileBytes(first), readFileBytes(second));
    // Two files could be equal and both lack something; this compares the content with its source.
    EXPECT_EQ(readTutorialLibraryFile(second), buildTutorials(english));
}

TEST(TutorialLibraryPathTest, ExtensionAndFileName) {
    // The extension is recognised in any case and kept as written. Another extension is not
    // replaced: "lib.json" becomes "lib.json.qtuto".
    EXPECT_EQ(withTutorialExtension("/x/lib.QTUTO"), "/x/lib.QTUTO");
    EXPECT_EQ(withTutorialExtension("/x/lib"), "/x/lib.qtuto");
    EXPECT_EQ(withTutorialExtension("/x/lib.json"), "/x/lib.json.qtuto");
    // Both kinds of separator count, so a Windows path is split on other platforms too.
    EXPECT_EQ(tutorialFileName("C:\\Data\\a/b.qtuto"), "b.qtuto");
    EXPECT_EQ(tutorialFileName("b.qtuto"), "b.qtuto");
}

class ActiveTutorialLibraryTest : public ::testing::Test {
  protected:
    // The tests run with the standard paths in test mode, so the default
    // location is a test folder; it starts and ends empty. The tests run in
    // processes of their own at once and share that folder: each holds it
    // under a lock for its whole run.
    ActiveTutorialLibraryTest()
        : defaultLocation(
              QDir::temp().filePath(QStringLiteral("quarv-tests-tutorial-library.lock"))),
          settings(dir.filePath("prefs.ini"), QSettings::IniFormat) {
        // Waits until the lock is free. The file may be removed only after that, or a test in
        // another process could lose the one it is using.
        EXPECT_TRUE(defaultLocation.lock());
        QFile::remove(defaultTutorialLibraryPath());
    }
    // This body runs before the members are destroyed, so the file goes while the lock is still
    // held.
    ~ActiveTutorialLibraryTest() override { QFile::remove(defaultTutorialLibraryPath()); }

    // The preference as it is stored, unnormalised; empty when none is set.
    QString remembered() { return settings.value(kTutorialLibraryPathPreference).toString(); }

    // The order of these members matters. The settings file lies in `dir`, so `dir` is made first
    // and removed after `settings` has written its changes; the lock, declared first, is released
    // last.
    QLockFile defaultLocation;
    QTemporaryDir dir;
    QSettings settings;
};

TEST_F(ActiveTutorialLibraryTest, FirstStartWritesTheBuiltInsInTheInterfaceLanguage) {
    const QString expectedPath = defaultTutorialLibraryPath();
    EXPECT_TRUE(expectedPath.endsWith("/Quarv/didacticiels.qtuto"));
    EXPECT_TRUE(expectedPath.startsWith(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    // There is neither a remembered path nor a resource file, so the built-ins are written to the
    // default location.
    const ActiveTutorialLibrary library =
        loadActiveTutorialLibrary(settings, dir.filePath("missing.qtuto"), english);
    EXPECT_EQ(library.path, expectedPath);
    EXPECT_EQ(library.tutorials, buildTutorials(english));
    EXPECT_EQ(readFileBytes(expectedPath), tutorialLibraryText(buildTutorials(english)));
    // The path is remembered, so the next start opens the same file.
    EXPECT_EQ(remembered(), expectedPath);
}

TEST_F(ActiveTutorialLibraryTest, MissingFileIsSeededFromTheResource) {
    const QString resource = dir.filePath("default.qtuto");
    ASSERT_TRUE(writeFileBytes(resource, R"([{"id": "r", "title": "Ressource"}])"));
    // The stored path has blanks around it and no extension. The load trims it and adds ".qtuto",
    // and the cleaned path is used for the file and stored back.
    settings.setValue(kTutorialLibraryPathPreference, "  " + dir.filePath("atelier") + " ");
    const ActiveTutorialLibrary library = loadActiveTutorialLibrary(settings, resource, english);
    EXPECT_EQ(library.path, dir.filePath("atelier.qtuto"));
    ASSERT_EQ(library.tutorials.size(), 1u);
    EXPECT_EQ(library.tutorials[0].title, "Ressource");
    // The library must also be on disk at the active path, not only in the result.
    EXPECT_EQ(readTutorialLibraryFile(library.path), library.tutorials);
    EXPECT_EQ(remembered(), dir.filePath("atelier.qtuto"));
}

TEST_F(ActiveTutorialLibraryTest, ExistingFileIsReadAndAnInvalidOneLeftUntouched) {
    const QString path = dir.filePath("Lib.QTUTO");
    ASSERT_TRUE(writeFileBytes(path, "[]"));
    settings.setValue(kTutorialLibraryPathPreference, path);
    // An empty library is a valid one: it is not filled with the built-ins again.
    EXPECT_TRUE(loadActiveTutorialLibrary(settings, QString(), english).tutorials.empty());

    // An invalid active file: refused, left as it was, and the preference
    // not normalised.
    ASSERT_TRUE(writeFileBytes(dir.filePath("bad.qtuto"), "{ not json"));
    // Stored without its extension, so a preference normalised by the failed load would show as
    // "bad.qtuto" in the last check.
    settings.setValue(kTutorialLibraryPathPreference, dir.filePath("bad"));
    EXPECT_THROW(loadActiveTutorialLibrary(settings, QString(), english), FormatError);
    EXPECT_EQ(readFileBytes(dir.filePath("bad.qtuto")), "{ not json");
    EXPECT_EQ(remembered(), dir.filePath("bad"));
}

// A pipe as the active file would hold the dialog until someone writes into
// it; as the resource it would hold the first start. Either is refused
// unopened, and nothing is written through the active one.
TEST_F(ActiveTutorialLibraryTest, PipesAreRefusedUnopened) {
    // Both watches are set up before the first read and asked at the end, so they cover every load
    // in this test.
    const FifoWatch active(dir.filePath("pipe.qtuto"));
    const FifoWatch resource(dir.filePath("resource.qtuto"));
    ASSERT_TRUE(active.made() && resource.made());
    try {
        readTutorialLibraryFile(dir.filePath("pipe.qtuto"));
        ADD_FAILURE() << "a pipe was read";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "Not a regular file");
    }
    settings.setValue(kTutorialLibraryPathPreference, dir.filePath("pipe.qtuto"));
    EXPECT_THROW(loadActiveTutorialLibrary(settings, QString(), english), FormatError);

    // A missing active file is seeded from the built-ins instead.
    settings.setValue(kTutorialLibraryPathPreference, dir.filePath("new.qtuto"));
    // A refused resource does not stop the load as a refused active file does: the built-ins take
    // its place.
    const ActiveTutorialLibrary library =
        loadActiveTutorialLibrary(settings, dir.filePath("resource.qtuto"), english);
    EXPECT_EQ(library.tutorials, buildTutorials(english));
    EXPECT_FALSE(active.touched());
    EXPECT_FALSE(resource.touched());
}

// An active path that leads to no regular file (a loop of links, a path
// through a file) is refused as a pipe is, and nothing is written through
// it; a dangling link names no file yet, and the built-ins are written where
// it points.
TEST_F(ActiveTutorialLibraryTest, APathThatLeadsToNoFileIsRefusedAndNotWritten) {
    const UnresolvedPaths paths(QStringLiteral(".qtuto"));
    ASSERT_TRUE(paths.made());
    for (const auto& c : paths.cases()) {
        settings.setValue(kTutorialLibraryPathPreference, c.path);
        if (c.namesNothing) {
            const ActiveTutorialLibrary library =
                loadActiveTutorialLibrary(settings, QString(), english);
            EXPECT_EQ(library.tutorials, buildTutorials(english)) << c.name;
            // The link must still be a link: the library is written through it, not put in its
            // place.
            EXPECT_TRUE(QFileInfo(c.path).isSymLink()) << c.name;
            EXPECT_EQ(readTutorialLibraryFile(paths.danglingTarget()), library.tutorials);
        } else {
            EXPECT_THROW(loadActiveTutorialLibrary(settings, QString(), english), FormatError)
                << c.name;
            // The listing is the one from before, so the refusal has left no new file behind.
            EXPECT_EQ(paths.listing(), paths.listingBefore()) << c.name;
        }
    }
}

}  // namespace
}  // namespace quarv
