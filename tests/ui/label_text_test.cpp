// A label's kept text is drawn by the painters of several parts of the
// board at once, each on a thread of the pool: each thread draws glyphs laid
// out with its own font engine, and they give the same pixels.

#include "ui/label_text.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <thread>
#include <vector>

namespace quarv {
namespace {

QImage drawn(const KeptLabelText& text) {
    QImage image(240, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(8, 8);
    text.draw(p, QPointF(1, 1), Qt::black);
    return image;
}

TEST(KeptLabelText, EachThreadDrawsGlyphsOfItsOwnFontEngine) {
    const KeptLabelText text(QStringLiteral("Poche 12 – Z 3.50 mm"), 4);
    const QImage here = drawn(text);
    const QList<QGlyphRun> ours = text.glyphsOfThisThread();
    ASSERT_FALSE(ours.isEmpty());
    constexpr int kThreads = 3;
    std::vector<QImage> images(kThreads);
    std::vector<QList<QGlyphRun>> glyphs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            images[static_cast<std::size_t>(t)] = drawn(text);
            glyphs[static_cast<std::size_t>(t)] = text.glyphsOfThisThread();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        const QList<QGlyphRun>& theirs = glyphs[static_cast<std::size_t>(t)];
        EXPECT_EQ(images[static_cast<std::size_t>(t)], here);
        ASSERT_EQ(theirs.size(), ours.size());
        for (qsizetype r = 0; r < ours.size(); ++r) {
            EXPECT_EQ(theirs[r].glyphIndexes(), ours[r].glyphIndexes());
            EXPECT_EQ(theirs[r].positions(), ours[r].positions());
            // Not the engine of the thread that laid the text out first.
            EXPECT_FALSE(theirs[r].rawFont() == ours[r].rawFont());
        }
    }
    // The same thread asking again draws what it laid out before.
    EXPECT_TRUE(text.glyphsOfThisThread().front().rawFont() == ours.front().rawFont());
}

}  // namespace
}  // namespace quarv
