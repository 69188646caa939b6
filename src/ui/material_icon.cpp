/*
 * Draws icons as text: the icon's name is written in an icon font whose ligature turns it into a
 * pictogram, at the size asked for. materialIcon wraps an engine in a QIcon, and each paint takes
 * the font family looked up once for the process. Without a family, paint leaves the rectangle
 * untouched.
 */
#include "ui/material_icon.h"

#include "ui/painted_icon_engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace quarv {
namespace {

QString iconFontFamily() {
    // Filled on the first call and kept, even when empty: a font installed later is not seen until
    // the next start.
    static const QString family = [] {
        const QStringList candidates{
            QCoreApplication::applicationDirPath() +
                QStringLiteral("/assets/icons/MaterialIcons-Regular.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/"
                           "MaterialIcons-Regular.ttf"),
        };
        for (const QString& path : candidates) {
            if (!QFile::exists(path)) {
                continue;
            }
            const int id = QFontDatabase::addApplicationFont(path);
            // A negative id means that the file could not be loaded as a font; the next candidate
            // is then tried.
            if (id >= 0) {
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty()) {
                    return families.front();
                }
            }
        }
        return QString();
    }();
    return family;
}

// Draws the ligature of the icon's name in the icon font.
class MaterialIconEngine : public PaintedIconEngine {
  public:
    MaterialIconEngine(QString name, QColor color)
        : PaintedIconEngine(color), name_(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QString family = iconFontFamily();
        if (family.isEmpty()) {
            return;
        }
        QFont font(family);
        // The shorter side sets the size, so an 18 by 24 rectangle gets an 18 px glyph, centred.
        font.setPixelSize(std::min(rect.width(), rect.height()));
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        painter->setFont(font);
        painter->setPen(colorFor(mode));
        painter->drawText(rect, Qt::AlignCenter, name_);
        painter->restore();
    }

    QIconEngine* clone() const override { return new MaterialIconEngine(name_, color_); }

  private:
    QString name_;
};

}  // namespace

QIcon materialIcon(const QString& name, const QColor& color) {
    // The QIcon takes ownership of the engine.
    return QIcon(new MaterialIconEngine(name, color));
}

}  // namespace quarv
