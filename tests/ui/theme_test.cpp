#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <algorithm>

namespace quarv {
namespace {

// Installs the theme as the application does, and takes it off again.
struct InstalledTheme {
    InstalledTheme() : theme(buildAppTheme()), palette(QApplication::palette()) {
        QApplication::setPalette(theme.palette);
        qApp->setStyleSheet(theme.styleSheet);
    }
    ~InstalledTheme() {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(palette);
    }
    AppTheme theme;
    QPalette palette;
};

// The highlighted entry of an open drop-down list is drawn on the primary
// colour, not white on white.
TEST(AppTheme, DropDownListShowsTheHighlightedEntry) {
    InstalledTheme installed;
    QComboBox combo;
    combo.addItems({QStringLiteral("Poche"), QStringLiteral("Contour")});
    combo.setCurrentIndex(1);
    combo.resize(200, 30);
    combo.show();
    combo.showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = combo.view();
    const QRect row = view->visualRect(view->model()->index(1, 0));
    const QImage image = view->viewport()->grab().toImage();
    ASSERT_GT(image.width(), 8);
    ASSERT_LT(row.center().y(), image.height());
    const QColor background =
        image.pixelColor(std::min(row.right(), image.width() - 1) - 4, row.center().y());
    combo.hidePopup();
    EXPECT_EQ(background.name(), installed.theme.primary.name());
}

}  // namespace
}  // namespace quarv
