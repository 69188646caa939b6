/*
 * Shows a translucent box with a text label and a flat button. Its owner pushes new numbers in
 * through setView, which formats them into the label, and hears about clicks through one stored
 * callback. Nothing is read back from the view itself, so the text is only as fresh as the last
 * setView call.
 */
#include "ui/cam_overlay.h"

#include <QHBoxLayout>

#include "ui/theme.h"
#include "utils/number_format.h"

namespace quarv {

CamOverlay::CamOverlay(QWidget* parent)
    : QWidget(parent), status_(new QLabel(this)), reset_(new QPushButton(this)) {
    setObjectName(QStringLiteral("camOverlay"));
    // A QWidget subclass does not paint its style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QStringLiteral("#camOverlay { background: rgba(255, 255, 255, 217); border-radius: 6px; }"
                       "#camOverlay QLabel, #camOverlay QPushButton { font-size: 11px; }"
                       "#camOverlay QPushButton { border: none; color: %1; padding: 2px 6px; }")
            .arg(theme::css(theme::kAccent)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->setSpacing(8);
    layout->addWidget(status_);
    reset_->setText(QStringLiteral("Reset view"));
    reset_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(reset_);
    connect(reset_, &QPushButton::clicked, this, [this] {
        // Clicks before a callback is set are ignored; calling an empty std::function would throw.
        if (onResetView_) {
            onResetView_();
        }
    });
}

QString CamOverlay::formatStatus(double ppm, QPointF pan) {
    return QStringLiteral("ppm: %1   pan: %2, %3")
        .arg(QString::fromStdString(formatFixed(ppm, 2)),
             QString::fromStdString(formatFixed(pan.x(), 0)),
             QString::fromStdString(formatFixed(pan.y(), 0)));
}

void CamOverlay::setView(double ppm, QPointF pan) {
    status_->setText(formatStatus(ppm, pan));
    // The text width changes with the digits, so the box is refitted to its new size hint.
    adjustSize();
}

void CamOverlay::setOnResetView(std::function<void()> onResetView) {
    onResetView_ = std::move(onResetView);
}

}  // namespace quarv
