/*
 * Shows a guided tutorial over a host widget: a dimming layer with a hole around the current
 * step's control, and a panel with the text and buttons. Each change of step runs rebuild at once,
 * then prepareTarget, which over two event-loop turns lets the page reveal the control and scrolls
 * to it, ending in another rebuild at the final position. The panel's buttons call back into
 * goToStep or the hooks. The step index and sequence live in the overlay; the painter and panel
 * only display what rebuild passes them.
 */
#include "ui/guided_tutorial_overlay.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "tutorials/guided_overlay_layout.h"
#include "ui/dialogs/tutorial_dialog_parts.h"
#include "ui/material_icon.h"
#include "ui/theme.h"

namespace quarv {
namespace {

constexpr double kDimOpacity = 0.42;

QColor accent(double opacity = 1.0) {
    QColor color = QColor::fromRgba(theme::kAccent);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QLabel* iconLabel(const QString& name, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(materialIcon(name, accent()).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

}  // namespace

// A zero timer fires once control returns to the event loop. With `guard` as its context, the
// callback is dropped if that object is destroyed first.
void afterNextFrame(QObject* guard, std::function<void()> callback) {
    QTimer::singleShot(0, guard, std::move(callback));
}

// --- painter ---------------------------------------------------------------

GuidedTutorialPainter::GuidedTutorialPainter(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to the window below, so the highlighted control stays usable
    // during the step.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void GuidedTutorialPainter::setHighlight(const std::optional<QRect>& highlight) {
    if (highlight == highlight_) {
        return;
    }
    highlight_ = highlight;
    update();
}

void GuidedTutorialPainter::paintEvent(QPaintEvent*) {
    // The dimming is drawn on a layer of its own so that the hole can be
    // erased from it without erasing the window below.
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels but drawn in logical ones: 800 x 600 at a ratio of 2
    // gives 1600 x 1200 pixels, and the coordinates below need no scaling.
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainterPath hole;
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        // An opacity of 0.42 gives an alpha of 107 out of 255.
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * kDimOpacity)));
        if (highlight_) {
            hole = guidedHolePath(QRectF(*highlight_));
            // Clear mode wipes the layer to transparent wherever the path covers it; the black
            // brush contributes only its coverage, not its colour.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.fillPath(hole, Qt::black);
        }
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), layer);
    if (highlight_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // The wide pale stroke goes first. The 3-wide solid one then covers its middle and leaves
        // a glow of 2.5 on either side.
        painter.setPen(QPen(accent(0.24), 8));
        painter.drawPath(hole);
        painter.setPen(QPen(accent(), 3));
        painter.drawPath(hole);
    }
}

// --- panel -----------------------------------------------------------------

GuidePanel::GuidePanel(const Translate& tr, QWidget* parent) : QFrame(parent), tr_(tr) {
    setObjectName(QStringLiteral("guidePanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral(
        "#guidePanel { background: white; border-radius: 14px; border: 1px solid #D7DCE1; }"
        "#guidePanel QLabel { background: transparent; }"
        "#guidePanel QScrollArea, #guidePanel QScrollArea > QWidget > QWidget"
        " { background: transparent; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(QStringLiteral("school"), 22, content), 0, Qt::AlignTop);
    title_ = plainLabel(QString(), content);
    title_->setWordWrap(true);
    title_->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 15px;"));
    header->addWidget(title_, 1);
    close_ = new QToolButton(this);
    close_->setAutoRaise(true);
    close_->setIcon(materialIcon(QStringLiteral("close")));
    // Connected once for the panel's life. showStep swaps the stored callback instead of
    // connecting again, so one click never runs the handlers of earlier steps.
    connect(close_, &QToolButton::clicked, this, [this] {
        if (onClose_) {
            onClose_();
        }
    });
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    counter_ = new QLabel(content);
    counter_->setStyleSheet(
        QStringLiteral("font-weight: 700; color: %1;").arg(theme::css(theme::kAccent)));
    column->addWidget(counter_);
    stepTitle_ = plainLabel(QString(), content);
    stepTitle_->setWordWrap(true);
    stepTitle_->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 14px;"));
    column->addWidget(stepTitle_);
    body_ = plainLabel(QString(), content);
    body_->setWordWrap(true);
    column->addWidget(body_);
    auto* where = new QHBoxLayout;
    where->setSpacing(6);
    where->addWidget(iconLabel(QStringLiteral("place"), 18, content), 0, Qt::AlignTop);
    location_ = plainLabel(QString(), content);
    location_->setWordWrap(true);
    location_->setStyleSheet(QStringLiteral("font-weight: 700;"));
    where->addWidget(location_, 1);
    column->addLayout(where);
    column->addStretch(1);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content follows the viewport's width, so the labels wrap to it; with the horizontal bar
    // off, wider text could not be reached.
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(content);
    // Only the text scrolls. The button row is added to the outer layout, so it stays in view when
    // a long step overflows the panel.
    layout->addWidget(scroll_, 1);

    auto* buttons = new QHBoxLayout;
    previous_ = outlinedButton(QStringLiteral("chevron_left"), QString(), this);
    connect(previous_, &QPushButton::clicked, this, [this] {
        if (onPrevious_) {
            onPrevious_();
        }
    });
    next_ = filledButton(QStringLiteral("chevron_right"), QString(), this);
    // Puts the icon after the text, so the arrow points onward.
    next_->setLayoutDirection(Qt::RightToLeft);
    connect(next_, &QPushButton::clicked, this, [this] {
        if (onNext_) {
            onNext_();
        }
    });
    buttons->addWidget(previous_);
    buttons->addStretch(1);
    buttons->addWidget(next_);
    layout->addLayout(buttons);
}

void GuidePanel::showStep(const GuidedTutorialSequence& sequence, int stepIndex,
                          std::function<void()> onClose, std::function<void()> onPrevious,
                          std::function<void()> onNext) {
    // The index is not checked here: it must lie within the sequence, which must have at least one
    // step.
    const GuidedTutorialStep& step = sequence.steps[static_cast<std::size_t>(stepIndex)];
    const int count = static_cast<int>(sequence.steps.size());
    const bool last = stepIndex + 1 >= count;
    onClose_ = std::move(onClose);
    onPrevious_ = std::move(onPrevious);
    onNext_ = std::move(onNext);

    title_->setText(sequence.title);
    close_->setToolTip(tr_(QStringLiteral("Quitter"), QStringLiteral("Exit")));
    // The index counts from 0 and the display from 1: index 0 of 5 steps reads "1/5".
    counter_->setText(tr_(QStringLiteral("Etape"), QStringLiteral("Step")) +
                      QStringLiteral(" %1/%2").arg(stepIndex + 1).arg(count));
    stepTitle_->setText(step.title);
    body_->setText(step.body);
    location_->setText(step.location);
    previous_->setText(tr_(QStringLiteral("Precedent"), QStringLiteral("Previous")));
    // An empty callback means there is no earlier step, and the button is greyed out.
    previous_->setEnabled(static_cast<bool>(onPrevious_));
    next_->setText(last ? tr_(QStringLiteral("Terminer"), QStringLiteral("Finish"))
                        : tr_(QStringLiteral("Suivant"), QStringLiteral("Next")));
    next_->setIcon(
        materialIcon(last ? QStringLiteral("check") : QStringLiteral("chevron_right"), Qt::white));
}

// --- overlay ---------------------------------------------------------------

GuidedTutorialOverlay::GuidedTutorialOverlay(QWidget* host, const GuidedTutorialKeys& keys,
                                             GuidedOverlayHooks hooks)
    : host_(host), keys_(keys), hooks_(std::move(hooks)) {
    // Both widgets are children of the host, so they share its coordinates, in which targetRect
    // answers.
    painter_ = new GuidedTutorialPainter(host);
    panel_ = new GuidePanel(hooks_.tr, host);
}

GuidedTutorialOverlay::~GuidedTutorialOverlay() {
    // The host is their parent, not this object, so they must be deleted here to disappear
    // together with the overlay.
    delete painter_.data();
    delete panel_.data();
}

void GuidedTutorialOverlay::setSequence(std::shared_ptr<const GuidedTutorialSequence> sequence) {
    // Compares the pointers, not the contents. The same object keeps the current step and only
    // refreshes the layout; another object starts again at the first step, even with equal text.
    if (sequence == sequence_) {
        rebuild();
        return;
    }
    sequence_ = std::move(sequence);
    stepIndex_ = 0;
    rebuild();
    prepareTarget(step().target);
}

void GuidedTutorialOverlay::goToStep(int index) {
    // Out-of-range requests stop at the ends: with 5 steps, -1 becomes 0 and 5 becomes 4. A
    // sequence with at least one step must be set before this is called.
    stepIndex_ = std::clamp(index, 0, static_cast<int>(sequence_->steps.size()) - 1);
    rebuild();
    prepareTarget(step().target);
}

std::optional<QRect> GuidedTutorialOverlay::targetRect(GuidedTutorialTarget target) const {
    // The hook has the first say, for targets whose place the page works out itself. Without a
    // hook, or when it gives nothing, the control carrying the target's key is looked up.
    if (hooks_.targetRect) {
        if (std::optional<QRect> special = hooks_.targetRect(target)) {
            return special;
        }
    }
    return guidedKeyBox(host_, keys_.key(target));
}

void GuidedTutorialOverlay::rebuild() {
    if (!sequence_ || !painter_ || !panel_) {
        return;
    }
    const QRect area(QPoint(0, 0), host_->size());
    // Measured afresh on each rebuild, since the control may have moved. Without a rectangle the
    // whole host is dimmed and the panel is placed with no highlight to consider.
    const std::optional<QRect> highlight = targetRect(step().target);
    painter_->setGeometry(area);
    painter_->setHighlight(highlight);
    const int index = stepIndex_;
    const bool last = index + 1 >= static_cast<int>(sequence_->steps.size());
    // Stays empty on the first step, which is how the panel knows to disable its button.
    std::function<void()> previous;
    if (index > 0) {
        previous = [this, index] { goToStep(index - 1); };
    }
    // `index` and `last` are captured by value, so the button acts on the step it was shown for.
    // On the last step it reports the finish and leaves the step unchanged.
    std::function<void()> next = [this, index, last] {
        if (last) {
            if (hooks_.onFinish) {
                hooks_.onFinish();
            }
        } else {
            goToStep(index + 1);
        }
    };
    panel_->showStep(*sequence_, index, hooks_.onClose, std::move(previous), std::move(next));
    panel_->setGeometry(
        guidedPanelRect(QSizeF(area.size()),
                        highlight ? std::optional<QRectF>(QRectF(*highlight)) : std::nullopt)
            .toRect());
    // The order matters: the panel is raised last so that it lies above the dimming.
    painter_->show();
    painter_->raise();
    panel_->show();
    panel_->raise();
}

void GuidedTutorialOverlay::prepareTarget(GuidedTutorialTarget target) {
    // First frame: the page opens the tab that holds the control; second
    // frame, once that tab is laid out: the control is scrolled into view.
    afterNextFrame(this, [this, target] {
        // The user may have moved on before the frame came; a request for another target is then
        // dropped, both here and in the second frame.
        if (step().target != target) {
            return;
        }
        if (hooks_.syncTarget) {
            hooks_.syncTarget(target);
        }
        afterNextFrame(this, [this, target] {
            if (step().target != target) {
                return;
            }
            scrollIntoView(target);
        });
    });
}

void GuidedTutorialOverlay::scrollIntoView(GuidedTutorialTarget target) {
    // Finds widgets only. A tab header, or a place known just to the hook, has nothing to scroll,
    // so the rebuild merely picks up its position.
    QWidget* control = guidedKeyCarrier(host_, keys_.key(target));
    if (control == nullptr) {
        rebuild();
        return;
    }
    auto* animations = new QParallelAnimationGroup(this);
    // Scroll areas may be nested, so each one between the control and the host gets its own
    // animation; the group runs them together.
    for (QWidget* w = control->parentWidget(); w != nullptr && w != host_; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (area == nullptr || area->widget() == nullptr) {
            continue;
        }
        QScrollBar* bar = area->verticalScrollBar();
        const int viewport = area->viewport()->height();
        // Measured within the scrolled content, so the current scroll position does not affect it.
        const int top = control->mapTo(area->widget(), QPoint(0, 0)).y();
        // The alignment chooses where the control comes to rest. For a 40-high control at 600 in a
        // 400-high viewport, 0 gives a scroll value of 600 (control at the top) and 1 gives 240
        // (at the bottom).
        const double wanted = top - (viewport - control->height()) * kScrollAlignment;
        // Near either end of the content the wanted value can lie outside the bar's range.
        const int value = std::clamp(qRound(wanted), bar->minimum(), bar->maximum());
        if (value == bar->value()) {
            continue;
        }
        auto* animation = new QPropertyAnimation(bar, "value", animations);
        animation->setDuration(kScrollMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(value);
    }
    // Everything is in place already. The unused group is deleted and the highlight is refreshed
    // at once.
    if (animations->animationCount() == 0) {
        delete animations;
        rebuild();
        return;
    }
    // Until the scrolling ends the highlight keeps its old place; this rebuild moves it to where
    // the control came to rest.
    connect(animations, &QAbstractAnimation::finished, this, [this] { rebuild(); });
    animations->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace quarv
