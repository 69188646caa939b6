#include "ui/material_icon.h"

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
class MaterialIconEngine : public QIconEngine {
  public:
    MaterialIconEngine(QString name, QColor color) : name_(std::move(name)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QString family = iconFontFamily();
        if (family.isEmpty()) {
            return;
        }
        QColor color = color_;
        if (mode == QIcon::Disabled) {
            color.setAlphaF(color.alphaF() * 0.38f);
        }
        QFont font(family);
        font.setPixelSize(std::min(rect.width(), rect.height()));
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(rect, Qt::AlignCenter, name_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new MaterialIconEngine(name_, color_); }

  private:
    QString name_;
    QColor color_;
};

}  // namespace

QIcon materialIcon(const QString& name, const QColor& color) {
    return QIcon(new MaterialIconEngine(name, color));
}

bool materialIconsAvailable() {
    return !iconFontFamily().isEmpty();
}

}  // namespace quarv
