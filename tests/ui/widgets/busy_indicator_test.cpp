/*
 * Checks that the busy picture is really drawn and moves, by reading pixels instead of trusting
 * flags alone. The button test swaps the icon in and out and compares size and icon identity; the
 * other follows a free-standing indicator as it is shown and hidden.
 */
#include "ui/widgets/busy_indicator.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

namespace quarv {
namespace {

// Counts pixels that are not fully transparent. A null icon gives an empty image and therefore 0.
int inkedPixels(const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return inked;
}

TEST(BusyButton, TurnsAnIndicatorInPlaceOfItsIconAndKeepsItsSize) {
    QPixmap own(16, 16);
    own.fill(Qt::red);
    for (const bool withIcon : {false, true}) {
        SCOPED_TRACE(withIcon ? "with an icon" : "without an icon");
        BusyButton button(QStringLiteral("Calculer calibration"));
        if (withIcon) {
            button.setIcon(QIcon(own));
        }
        // Measured after the icon is set, since an icon can change the size hint.
        const QSize idle = button.sizeHint();
        const qint64 ownKey = button.icon().cacheKey();
        button.setBusy(true);
        EXPECT_TRUE(button.isBusy());
        EXPECT_EQ(button.sizeHint(), idle);
        EXPECT_GT(inkedPixels(button.icon()), 10);
        // It turns: the next frame is another picture.
        const QImage first = button.icon().pixmap(16, 16).toImage();
        // qWaitFor keeps the event loop running, which the animation needs, and gives up after two
        // seconds.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return button.icon().pixmap(16, 16).toImage() != first; }, 2000));
        button.setBusy(false);
        EXPECT_FALSE(button.isBusy());
        EXPECT_EQ(button.sizeHint(), idle);
        EXPECT_EQ(button.icon().isNull(), !withIcon);
        if (withIcon) {
            // An equal cache key means the very same icon came back, not a lookalike.
            EXPECT_EQ(button.icon().cacheKey(), ownKey);
        }
    }
}

TEST(BusyIndicator, TurnsOnlyWhileShown) {
    QWidget window;
    auto* indicator = new BusyIndicator(24);
    (new QHBoxLayout(&window))->addWidget(indicator);
    EXPECT_FALSE(indicator->turning());
    window.show();
    EXPECT_TRUE(indicator->turning());
    const QImage drawn = indicator->grab().toImage();
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            // A grabbed widget includes its background, so alpha says nothing here; pixels are
            // compared with the corner instead, which counts as background.
            inked += drawn.pixel(x, y) != drawn.pixel(0, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 20);
    // The window stays open: hiding the indicator alone must stop it.
    indicator->hide();
    EXPECT_FALSE(indicator->turning());
}

}  // namespace
}  // namespace quarv
