/*
 * Paints a turning arc and shows it in two ways, as a widget of its own and as the icon of a
 * button. Both count frames with a timer and end in paintBusyArc, the button through an icon
 * engine made anew for each frame. The standalone indicator runs its timer while it is shown, the
 * button from setBusy(true) to setBusy(false).
 */
#include "ui/widgets/busy_indicator.h"

#include <QPainter>

#include "ui/painted_icon_engine.h"

namespace quarv {

namespace {

constexpr int kFrames = 12;
constexpr int kFrameMs = 80;

class BusyArcIconEngine : public PaintedIconEngine {
  public:
    BusyArcIconEngine(QColor color, int frame) : PaintedIconEngine(color), frame_(frame) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        paintBusyArc(*painter, rect, frame_, colorFor(mode));
    }

    QIconEngine* clone() const override { return new BusyArcIconEngine(color_, frame_); }

  private:
    int frame_;
};

}  // namespace

void paintBusyArc(QPainter& painter, const QRectF& box, int frame, const QColor& color) {
    const double side = std::min(box.width(), box.height());
    const double width = std::max(1.5, side / 8);
    // The pen is centred on the circle, so the circle is inset by half the pen's width to stay
    // inside the box: a side of 32 gives a pen of 4 and a circle of 28. Frame 3 then starts at -3
    // * 30 * 16 = -1440, a quarter turn clockwise.
    const QRectF circle(box.center().x() - side / 2 + width / 2,
                        box.center().y() - side / 2 + width / 2, side - width, side - width);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, counter-clockwise: the arc
    // turns clockwise.
    painter.drawArc(circle, -(frame % kFrames) * (360 / kFrames) * 16, 270 * 16);
    painter.restore();
}

BusyIndicator::BusyIndicator(int diameter, QWidget* parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintBusyArc(painter, rect(), frame_, palette().color(QPalette::Highlight));
}

void BusyIndicator::showEvent(QShowEvent*) {
    timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent*) {
    timer_.stop();
}

BusyButton::BusyButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        showFrame();
    });
}

void BusyButton::setBusy(bool busy) {
    // Without this, a second setBusy(true) would save the arc as the idle icon.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (!busy) {
        timer_.stop();
        setIcon(idleIcon_);
        return;
    }
    idleIcon_ = icon();
    frame_ = 0;
    showFrame();
    timer_.start();
    if (isVisible()) {
        repaint();
    }
}

QSize BusyButton::sizeHint() const {
    return withIconRoom(QPushButton::sizeHint());
}

// QPushButton gives an icon its width and a gap of 4 beside the text, and
// makes the content as high as the taller of the icon and the text.
QSize BusyButton::withIconRoom(QSize size) const {
    // QPushButton's own hint already counts an icon that is set.
    if (!icon().isNull()) {
        return size;
    }
    const int textHeight =
        fontMetrics()
            .size(Qt::TextShowMnemonic, text().isEmpty() ? QStringLiteral("XXXX") : text())
            .height();
    // A 16 by 16 icon beside text 14 high adds 20 to the width and 2 to the height.
    return size + QSize(iconSize().width() + 4, std::max(0, iconSize().height() - textHeight));
}

void BusyButton::showFrame() {
    // The QIcon takes ownership of the engine.
    setIcon(QIcon(new BusyArcIconEngine(palette().color(QPalette::ButtonText), frame_)));
}

}  // namespace quarv
