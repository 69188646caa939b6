/*
 * Draws one tile of the sequence and turns mouse input on it into callbacks. A tile is a widget to
 * be filled again and again: setup gives it another place, shape and tap handler, and touches a
 * label's text only where it differs. The handle takes left presses for itself and reports press,
 * moves and release, while a left release on the tile counts as a tap. Callbacks that may change
 * the tile or the list run from copies.
 */
#include "ui/side_panel/sequence_tile.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>

#include "ui/theme.h"
#include "ui/widgets/panel_fields.h"

namespace quarv {

InspectorDragHandle::InspectorDragHandle(QWidget* parent) : QLabel(parent) {
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(22);
    setFont(font);
    setText(QString(QChar(0xE25D)));  // drag_handle
    setCursor(Qt::OpenHandCursor);
    setFixedSize(28, 28);
    setAlignment(Qt::AlignCenter);
    setProperty("role", "dragHandle");
}

void InspectorDragHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    setCursor(Qt::ClosedHandCursor);
    if (onPress) {
        onPress();
    }
    event->accept();
}

// Positions are reported in screen coordinates, which keep their meaning even when the handle
// itself moves with a scrolling list.
void InspectorDragHandle::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && onMove) {
        onMove(event->globalPosition().toPoint());
    }
    event->accept();
}

void InspectorDragHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // The handle is back at rest before the callback starts, and no member is touched after it.
    pressed_ = false;
    setCursor(Qt::OpenHandCursor);
    event->accept();
    // The callback may rebuild the list; keep a copy while it runs.
    const auto release = onRelease;
    if (release) {
        release(event->globalPosition().toPoint());
    }
}

InspectorExecutionTile::InspectorExecutionTile(QWidget* parent)
    : QFrame(parent),
      number_(new QLabel(this)),
      title_(new QLabel(this)),
      subtitle_(new QLabel(this)),
      handle_(new InspectorDragHandle(this)) {
    // The role properties set here and below are what the panel's style sheet selects tiles,
    // titles and handles by.
    setProperty("role", "tile");
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(10);
    number_->setFixedSize(28, 28);
    number_->setAlignment(Qt::AlignCenter);
    number_->setStyleSheet(QStringLiteral("background:%1;color:#0F766E;"
                                          "border-radius:14px;font-weight:bold;font-size:12pt;")
                               .arg(theme::cssRgba(theme::kAccent, 38)));
    row->addWidget(number_, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    title_->setProperty("role", "tileTitle");
    title_->setWordWrap(true);
    text->addWidget(title_);
    text->addWidget(subtitle_);
    // The stretch of 1 gives the text all the width that the fixed badge and handle leave, and the
    // title wraps within it.
    row->addLayout(text, 1);
    row->addWidget(handle_, 0, Qt::AlignVCenter);
}

namespace {

// A label keeps its text when it is already the one asked for: a new text,
// even an equal one, would ask for a fresh layout of the tile.
void showText(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

}  // namespace

void InspectorExecutionTile::setup(int index, const ExecutionTrajectoryTileData& data, bool english,
                                   std::function<void()> onTap) {
    index_ = index;
    shapeId_ = data.shapeId;
    // Places count from 0 and badges from 1: index 0 shows "1".
    showText(number_, QString::number(index + 1));
    showText(title_, data.title);
    const QString status =
        data.machiningEnabled
            ? (english ? QStringLiteral("Machining enabled") : QStringLiteral("Usinage actif"))
            : (english ? QStringLiteral("Ignored in GCode") : QStringLiteral("Ignore GCode"));
    // All four values go in with a single arg call, so a percent sign and digit inside a type
    // label are not taken for a place marker.
    showText(subtitle_,
             QStringLiteral("%1 - %2\nD%3 mm - Z %4 mm")
                 .arg(data.typeLabel, status, fixed2(data.toolDiameterMm), fixed2(data.depthMm)));
    applyStyleSheet(subtitle_, QStringLiteral("color:%1;font-size:11px;")
                                   .arg(data.machiningEnabled ? QStringLiteral("#0F766E")
                                                              : QStringLiteral("#2563EB")));
    onTap_ = std::move(onTap);
}

void InspectorExecutionTile::setNumberDigits(int digits) {
    // The count starts at 0, so the first call with one digit or more measures, and later ones
    // with the same count cost nothing.
    if (digits == numberDigits_) {
        return;
    }
    numberDigits_ = digits;
    // The style sheet gives the number its font.
    number_->ensurePolished();
    const QFontMetrics metrics = number_->fontMetrics();
    // Digits may differ in width, so the widest stands for each: 111 and 888 get the same badge.
    // With a widest digit of 8 px, two digits need 16 + 12 = 28 px and stay a disc, while four
    // need 32 + 12 = 44 px and make a pill.
    int widestDigit = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widestDigit = std::max(widestDigit, metrics.horizontalAdvance(QLatin1Char(digit)));
    }
    // 6 px of the badge's colour on each side of the number.
    constexpr int kDiameter = 28;
    constexpr int kPadding = 6;
    number_->setFixedSize(std::max(kDiameter, digits * widestDigit + 2 * kPadding), kDiameter);
}

void InspectorExecutionTile::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the tile is no tap, which leaves a way to back out after pressing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The copy keeps the handler alive while it runs, even if the tap leads to setup giving
        // this tile another one.
        const auto tap = onTap_;
        if (tap) {
            tap();
        }
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

}  // namespace quarv
