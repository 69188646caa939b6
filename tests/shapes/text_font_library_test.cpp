#include "shapes/text_font_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shapes/single_stroke_font.h"
#include "shapes/text_item.h"
#include "text_font_test_support.h"

namespace quarv {
namespace {

using test_support::buildFontPath;
using test_support::readBytes;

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
        if (readBytes(buildFontPath(QStringLiteral("roboto-regular.ttf"))).isEmpty()) {
            GTEST_SKIP() << "roboto-regular.ttf was not copied into the build's assets";
        }
    }
    void TearDown() override { ASSERT_TRUE(test_support::loadBuildFonts()); }
};

TEST_F(TextFontLibraryTest, LoadsOnceAndHandsEveryCallerTheSameOperation) {
    TextFontLibrary::resetForTesting();
    TextFontLibrary::setAssetsDirectory(test_support::buildAssetsDir());
    const QFuture<void> first = TextFontLibrary::ensureInitialized();
    const QFuture<void> second = TextFontLibrary::ensureInitialized();
    // Loading runs in later event-loop turns: nothing is there yet.
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    EXPECT_FALSE(TextFontLibrary::fontFor(TextVectorFont::robotoRegular));
    ASSERT_TRUE(test_support::waitForFonts(first));
    EXPECT_TRUE(second.isFinished());

    for (TextVectorFont font : kAllTextVectorFonts) {
        const bool fileThere = usesTtf(font) && QFile::exists(buildFontPath(fontFileName(font)));
        EXPECT_EQ(TextFontLibrary::fontFor(font) != nullptr, fileThere)
            << toString(font).toStdString();
    }
    EXPECT_FALSE(TextFontLibrary::fontFor(TextVectorFont::monoLine));
    EXPECT_TRUE(TextFontLibrary::supportsRune(TextVectorFont::robotoRegular, U'é'));
    EXPECT_FALSE(TextFontLibrary::supportsRune(TextVectorFont::robotoRegular, 0x10FFFF));
    EXPECT_FALSE(TextFontLibrary::supportsRune(TextVectorFont::monoLine, U'A'));

    // Never loaded again, not even from another folder.
    TextFontLibrary::setAssetsDirectory(QStringLiteral("/nonexistent/quarv/assets"));
    EXPECT_TRUE(TextFontLibrary::ensureInitialized().isFinished());
    QCoreApplication::processEvents();
    EXPECT_TRUE(TextFontLibrary::fontFor(TextVectorFont::robotoRegular));
}

TEST_F(TextFontLibraryTest, TextIsSingleStrokeUntilItsFontHasLoaded) {
    TextFontLibrary::resetForTesting();
    TextFontLibrary::setAssetsDirectory(test_support::buildAssetsDir());
    TextItem item = textIn(TextVectorFont::robotoRegular);
    TextItem sameInMono = textIn(TextVectorFont::monoLine);
    EXPECT_TRUE(sameContours(item.toWorldPolylines(0.5), sameInMono.toWorldPolylines(0.5)));
    const QRectF singleStrokeBounds = item.localBounds();  // caches the path
    EXPECT_EQ(singleStrokeBounds, sameInMono.localBounds());

    ASSERT_TRUE(test_support::waitForFonts(TextFontLibrary::ensureInitialized()));
    // Polylines follow the loaded font at once; the cached path stays until
    // an update drops it. An update with the current value of a flag keeps
    // it, an update of the text always drops it.
    const auto loaded = item.toWorldPolylines(0.5);
    ASSERT_FALSE(loaded.empty());
    EXPECT_TRUE(loaded.front().closed);
    EXPECT_EQ(item.localBounds(), singleStrokeBounds);
    item.updateItalic(false);
    item.updateFontFamily(TextVectorFont::robotoRegular);
    EXPECT_EQ(item.localBounds(), singleStrokeBounds);
    item.updateText(item.text);
    EXPECT_NE(item.localBounds(), singleStrokeBounds);
    EXPECT_LT(item.localBounds().height(), 12);
}

// A font whose file is missing or broken stays absent and its texts are set
// in the single-stroke font; the other fonts load all the same.
TEST_F(TextFontLibraryTest, MissingOrBrokenFilesFallBackToTheSingleStrokeFont) {
    QTemporaryDir assets;
    ASSERT_TRUE(assets.isValid());
    ASSERT_TRUE(QDir(assets.path()).mkpath(QStringLiteral("fonts")));
    const QByteArray roboto = readBytes(buildFontPath(QStringLiteral("roboto-regular.ttf")));
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(assets.path() + QStringLiteral("/fonts/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("roboto-regular.ttf", roboto);
    write("arial.ttf", QByteArray("this is not a font at all"));
    write("calibri.ttf", roboto.left(2048));  // cut short
    write("georgia.ttf", QByteArray());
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
        EXPECT_TRUE(sameContours(item.toWorldPolylines(0.5), mono));
        EXPECT_EQ(item.localBounds(), monoBounds);
    }
    EXPECT_FALSE(TextFontLibrary::fontFor(TextVectorFont::arial));
    EXPECT_FALSE(TextFontLibrary::fontFor(TextVectorFont::georgia));
    EXPECT_FALSE(TextFontLibrary::fontFor(TextVectorFont::verdana));
}

TEST_F(TextFontLibraryTest, AMissingFolderLeavesEveryTextInTheSingleStrokeFont) {
    ASSERT_TRUE(test_support::reloadFontsFrom(QStringLiteral("/nonexistent/quarv/assets")));
    for (TextVectorFont font : kAllTextVectorFonts) {
        EXPECT_FALSE(TextFontLibrary::fontFor(font));
        EXPECT_TRUE(TextFontLibrary::supportedRunes(font).isEmpty());
    }
    EXPECT_TRUE(sameContours(textIn(TextVectorFont::tahoma).toWorldPolylines(0.5),
                             textIn(TextVectorFont::monoLine).toWorldPolylines(0.5)));
}

}  // namespace
}  // namespace quarv
