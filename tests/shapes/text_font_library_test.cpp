/*
 * Tests the process-wide font library, which registers a folder cheaply and parses each font file
 * when it is first asked for. Most tests reset the library, point it at a folder and initialise
 * it, in that order, then use fontFilesRead as the witness of what was read and when. Text items
 * are the consumers: with a parsed font they give closed outlines, and without one they fall back
 * to the strokes of the single-stroke font. As the state is static and outlives a test, the
 * fixture loads the build's fonts again after each one.
 */
#include "shapes/text_font_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <latch>
#include <thread>
#include <vector>

#include "assets/runtime_assets.h"
#include "cam/gcode_exporter.h"
#include "file_bytes.h"
#include "shapes/rect_item.h"
#include "shapes/single_stroke_font.h"
#include "shapes/text_item.h"
#include "text_font_test_support.h"

namespace quarv {
namespace {

using test_support::buildFontPath;
using testing::readFileBytes;

// Gives a plain bool so that callers can wrap it in an expectation with their own trace. Order,
// closed flags and point counts must match; points may differ by 1e-9 in |dx| + |dy| to allow for
// rounding.
bool sameContours(const std::vector<PolylineContour>& a, const std::vector<PolylineContour>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].closed != b[i].closed || a[i].points.size() != b[i].points.size()) {
            return false;
        }
        for (std::size_t j = 0; j < a[i].points.size(); ++j) {
            if ((a[i].points[j] - b[i].points[j]).manhattanLength() > 1e-9) {
                return false;
            }
        }
    }
    return true;
}

TextItem textIn(TextVectorFont font, const QString& text = QStringLiteral("Foam")) {
    return TextItem(QStringLiteral("text_0001"), {10, 20}, text, 12, font);
}

// Every test leaves the library as the program has it: all installed fonts
// loaded from the build's assets.
class TextFontLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs afterwards.
        if (readFileBytes(buildFontPath(QStringLiteral("roboto-regular.ttf"))).isEmpty()) {
            GTEST_SKIP() << "roboto-regular.ttf was not copied into the build's assets";
        }
    }
    // The library is shared by all tests in the process, so a reset or a temporary folder left in
    // place would leak into the next test.
    void TearDown() override { ASSERT_TRUE(test_support::loadBuildFonts()); }
};

// The fonts read from a file (all but the single-stroke font).
int trueTypeFontCount() {
    return static_cast<int>(std::count_if(kAllTextVectorFonts.begin(), kAllTextVectorFonts.end(),
                                          [](TextVectorFont font) { return usesTtf(font); }));
}

TEST_F(TextFontLibraryTest, RegistersOnceAndReadsEachFontOnItsFirstUse) {
    // The reset must come first: it clears the registration and the read counter, which the checks
    // below count from zero.
    TextFontLibrary::resetForTesting();
    TextFontLibrary::setAssetsDirectory(test_support::buildAssetsDir());
    const QFuture<void> first = TextFontLibrary::ensureInitialized();
    const QFuture<void> second = TextFontLibrary::ensureInitialized();
    // Both futures are done on return and the counter is still 0, so registering doesn't open a
    // font file.
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), 0);

    EXPECT_TRUE(TextFontLibrary::supportsRune(TextVectorFont::robotoRegular, U'é'));
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), 1);
    // The highest code point has no glyph in this font. Asking for it uses the font already
    // parsed, as the count of 1 below shows.
    EXPECT_FALSE(TextFontLibrary::supportsRune(TextVectorFont::robotoRegular, 0x10FFFF));
    EXPECT_EQ(TextFontLibrary::fontFor(TextVectorFont::robotoRegular),
              TextFontLibrary::fontFor(TextVectorFont::robotoRegular));
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), 1);

    for (TextVectorFont font : kAllTextVectorFonts) {
        // Font files may be absent from a build, so the expected result is taken from the disk
        // instead of assuming that each font is there.
        const bool fileThere = usesTtf(font) && QFile::exists(buildFontPath(fontFileName(font)));
        EXPECT_EQ(TextFontLibrary::fontFor(font) != nullptr, fileThere)
            << toString(font).toStdString();
    }
    EXPECT_FALSE(TextFontLibrary::fontFor(TextVectorFont::monoLine));
    EXPECT_FALSE(TextFontLibrary::supportsRune(TextVectorFont::monoLine, U'A'));
    // Each file read once, the missing ones included.
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), trueTypeFontCount());

    // Never registered again, not even from another folder.
    TextFontLibrary::setAssetsDirectory(QStringLiteral("/nonexistent/quarv/assets"));
    EXPECT_TRUE(TextFontLibrary::ensureInitialized().isFinished());
    // The font still comes back after the folder has been changed to one that doesn't exist, and
    // the counter doesn't move, so it is served from memory.
    EXPECT_TRUE(TextFontLibrary::fontFor(TextVectorFont::robotoRegular));
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), trueTypeFontCount());
}

// Starting the runtime assets, as every program does first, reads no font: a
// job without text never pays for one, and a text reads only its own font.
TEST_F(TextFontLibraryTest, StartingTheRuntimeAssetsReadsNoFontUntilATextNeedsOne) {
    TextFontLibrary::resetForTesting();
    TextFontLibrary::setAssetsDirectory(test_support::buildAssetsDir());
    loadRuntimeAssetsNow(test_support::buildAssetsDir());
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), 0);

    const auto rect =
        std::make_shared<RectItem>(QStringLiteral("rect_0001"), QPointF(40, 40), 30, 20);
    const ShapeList job{rect};
    // The non-empty program shows that the export really ran, so the zero below isn't just the
    // result of nothing having happened.
    EXPECT_FALSE(exportProgram(ToolpathPlanner(), job, job, QPointF(0, 420)).gcode.empty());
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), 0);

    const auto polylines = textIn(TextVectorFont::robotoBold).toWorldPolylines(0.5);
    ASSERT_FALSE(polylines.empty());
    // A closed contour tells a font outline from the single-stroke fallback, whose strokes are
    // open.
    EXPECT_TRUE(polylines.front().closed);
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), 1);
    // Another text in the same font adds no read; the regular weight below is a separate font with
    // its own file, which brings the count to 2.
    textIn(TextVectorFont::robotoBold, QStringLiteral("Plateau")).localBounds();
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), 1);
    textIn(TextVectorFont::robotoRegular).localBounds();
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), 2);
}

// Threads that ask for fonts not read yet, all at once, share one parsed font
// object per font: each file is read once.
TEST_F(TextFontLibraryTest, ThreadsAskingForAFontAtOnceGetOneParsedFont) {
    TextFontLibrary::resetForTesting();
    TextFontLibrary::setAssetsDirectory(test_support::buildAssetsDir());
    TextFontLibrary::ensureInitialized();

    constexpr int kThreads = 4;
    // Each thread counts the latch down and then waits for the others, so the lookups start
    // together and are likely to meet on the same unread font.
    std::latch start(kThreads);
    // One vector per thread means the threads share no container and need no lock here; the
    // results are compared after the joins.
    std::array<std::vector<std::shared_ptr<const TrueTypeFont>>, kThreads> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it. The latch and the
        // results are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([&start, &seen, t] {
            start.arrive_and_wait();
            for (TextVectorFont font : kAllTextVectorFonts) {
                seen[t].push_back(TextFontLibrary::fontFor(font));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 1; t < kThreads; ++t) {
        // Shared pointers compare by address, so two separately parsed copies of one font would
        // fail. Fonts with a missing file are null in each list and compare equal.
        EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    }
    // Without this check, lists full of nulls would pass the comparison. Indexing by the enum
    // value relies on kAllTextVectorFonts being in enum order.
    EXPECT_TRUE(seen[0][static_cast<std::size_t>(TextVectorFont::robotoRegular)]);
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), trueTypeFontCount());
}

TEST_F(TextFontLibraryTest, TextIsSingleStrokeUntilTheFontsAreRegistered) {
    TextFontLibrary::resetForTesting();
    TextFontLibrary::setAssetsDirectory(test_support::buildAssetsDir());
    TextItem item = textIn(TextVectorFont::robotoRegular);
    TextItem sameInMono = textIn(TextVectorFont::monoLine);
    // The library is reset and has a folder, but isn't initialised yet. Text set in Roboto then
    // draws the same as single-stroke text, and drawing it doesn't trigger a read.
    EXPECT_TRUE(sameContours(item.toWorldPolylines(0.5), sameInMono.toWorldPolylines(0.5)));
    const QRectF singleStrokeBounds = item.localBounds();  // caches the path
    EXPECT_EQ(singleStrokeBounds, sameInMono.localBounds());
    EXPECT_EQ(TextFontLibrary::fontFilesRead(), 0);

    ASSERT_TRUE(test_support::waitForFonts(TextFontLibrary::ensureInitialized()));
    // Polylines follow the font at once; the cached path stays until an
    // update drops it. An update with the current value of a flag keeps it,
    // an update of the text always drops it.
    const auto loaded = item.toWorldPolylines(0.5);
    ASSERT_FALSE(loaded.empty());
    EXPECT_TRUE(loaded.front().closed);
    EXPECT_EQ(item.localBounds(), singleStrokeBounds);
    // Both updates pass the value the item already has, so they return with the cached path intact
    // and the bounds remain those of the single-stroke text.
    item.updateItalic(false);
    item.updateFontFamily(TextVectorFont::robotoRegular);
    EXPECT_EQ(item.localBounds(), singleStrokeBounds);
    // The text is the same as before, yet this call drops the cache, so the next localBounds is
    // built from the parsed font. Code that loads fonts late must update its text items in such a
    // way to get fresh bounds.
    item.updateText(item.text);
    EXPECT_NE(item.localBounds(), singleStrokeBounds);
    EXPECT_LT(item.localBounds().height(), 12);
}

// A font whose file is missing or broken stays absent and its texts are set
// in the single-stroke font; the other fonts load all the same.
TEST_F(TextFontLibraryTest, MissingOrBrokenFilesFallBackToTheSingleStrokeFont) {
    // The folder is deleted when the body ends, before TearDown points the library back at the
    // build's assets.
    QTemporaryDir assets;
    ASSERT_TRUE(assets.isValid());
    ASSERT_TRUE(QDir(assets.path()).mkpath(QStringLiteral("fonts")));
    const QByteArray roboto = readFileBytes(buildFontPath(QStringLiteral("roboto-regular.ttf")));
    // The file object closes at the end of each call, so the bytes are on disk before the fonts
    // are reloaded. A failed ASSERT_TRUE leaves the lambda only, not the test.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(assets.path() + QStringLiteral("/fonts/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // One good file stands beside three bad ones: plain text, a font cut after 2048 bytes, and an
    // empty file. Verdana is never written, which gives the missing case.
    write("roboto-regular.ttf", roboto);
    write("arial.ttf", QByteArray("this is not a font at all"));
    write("calibri.ttf", roboto.left(2048));  // cut short
    write("georgia.ttf", QByteArray());
    // Reloading reports success even with broken files in the folder; a bad font shows up as a
    // null from fontFor instead.
    ASSERT_TRUE(test_support::reloadFontsFrom(assets.path()));

    EXPECT_TRUE(TextFontLibrary::fontFor(TextVectorFont::robotoRegular));
    EXPECT_FALSE(
        textIn(TextVectorFont::robotoRegular).toWorldPolylines(0.5).front().points.empty());
    EXPECT_TRUE(textIn(TextVectorFont::robotoRegular).toWorldPolylines(0.5).front().closed);

    const auto mono = textIn(TextVectorFont::monoLine).toWorldPolylines(0.5);
    const QRectF monoBounds = textIn(TextVectorFont::monoLine).localBounds();
    for (TextVectorFont font : {TextVectorFont::arial, TextVectorFont::calibri,
                                TextVectorFont::georgia, TextVectorFont::verdana}) {
        SCOPED_TRACE(toString(font).toStdString());
        const TextItem item = textIn(font);
        // Contours and bounds are both checked because they are built separately: the bounds come
        // from the cached path, the polylines don't.
        EXPECT_TRUE(sameContours(item.toWorldPolylines(0.5), mono));
        EXPECT_EQ(item.localBounds(), monoBounds);
    }
    EXPECT_FALSE(TextFontLibrary::fontFor(TextVectorFont::arial));
    EXPECT_FALSE(TextFontLibrary::fontFor(TextVectorFont::georgia));
    EXPECT_FALSE(TextFontLibrary::fontFor(TextVectorFont::verdana));
}

TEST_F(TextFontLibraryTest, AMissingFolderLeavesEveryTextInTheSingleStrokeFont) {
    ASSERT_TRUE(test_support::reloadFontsFrom(QStringLiteral("/nonexistent/quarv/assets")));
    // The loop includes the single-stroke font, which has no file: it has no parsed font and lists
    // no runes even though its text can be drawn.
    for (TextVectorFont font : kAllTextVectorFonts) {
        EXPECT_FALSE(TextFontLibrary::fontFor(font));
        EXPECT_TRUE(TextFontLibrary::supportedRunes(font).isEmpty());
    }
    EXPECT_TRUE(sameContours(textIn(TextVectorFont::tahoma).toWorldPolylines(0.5),
                             textIn(TextVectorFont::monoLine).toWorldPolylines(0.5)));
}

}  // namespace
}  // namespace quarv
