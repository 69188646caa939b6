/*
 * Lays controls over a canvas for a list of plateaus and reports what the user picks through
 * callbacks. PlateauOverlay::setView stores the view, brings the drop-down, counter and buttons
 * into line with it, matches the corner controls to the plateaus, then has layoutControls place
 * everything and cut the widget's mask to it. A corner control keeps its geometry in unscaled
 * units, from which its painting, hit tests and size all derive. A click on a control only calls
 * an action; the plateaus shown change with the next setView.
 */
#include "ui/plateau_overlay.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "ui/material_icon.h"
#include "ui/theme.h"

namespace quarv {
namespace {

// The card's sizes are in unscaled units, multiplied by the control's scale; the panel offsets
// below are plain widget pixels. kHeight in the header equals kButton plus twice kPadding (30 + 8
// = 38), so they change together.
constexpr int kPadding = 4;
constexpr int kButton = 30;
constexpr int kGapBeforeDelete = 4;
constexpr double kCardRadius = 5;
constexpr QRgb kInactiveCard = 0xFFE8EDEC;
constexpr QRgb kInactiveInk = 0xFF71817D;
constexpr QRgb kDeleteInk = 0xFFAD4242;
constexpr QRgb kDeleteBackground = 0xFFFBECEC;
constexpr int kPanelLeft = 12;
constexpr int kPanelTop = 8;

// Used both to measure the name in naturalRect and to draw it in paintEvent; with two different
// fonts the name would no longer fit its rectangle.
QFont nameFont() {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

// `actions` is not owned and must outlive the control's use of it: the overlay passes the address
// of its own member, shared by its corner controls.
PlateauCornerControl::PlateauCornerControl(QWidget* parent, PlateauOverlayActions* actions)
    : QWidget(parent), actions_(actions) {
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

double PlateauCornerControl::scaleFor(double widthMm, double ppm) {
    // A plateau 200 mm wide at 0.5 px per mm gives 300 × 0.5 / 180 = 0.83; one of 80 mm at 0.2
    // gives 0.2, raised to 0.3.
    return std::clamp((widthMm + 100) * ppm / 180, kMinScale, kMaxScale);
}

void PlateauCornerControl::setPlateau(const PlateauPtr& plateau, bool active, double scale) {
    plateau_ = plateau;
    active_ = active;
    scale_ = scale;
    // Needs plateau_ and scale_ set first, as the name's width and the scale make the size.
    // Rounding up keeps the card's edge inside the widget: 38 × 0.83 = 31.5 becomes 32.
    const QSizeF size = naturalSize() * scale_;
    setFixedSize(static_cast<int>(std::ceil(size.width())),
                 static_cast<int>(std::ceil(size.height())));
    // A new name or active state may leave the size as it was, and then the resize alone would
    // repaint nothing.
    update();
}

void PlateauCornerControl::placeAt(QPointF cornerPx) {
    // The 5 px gap is not scaled: at scale 0.5, a corner at y = 100 puts the top at 100 - 19 - 5 =
    // 76.
    const double top = cornerPx.y() - kHeight * scale_ - 5;
    move(static_cast<int>(std::lround(cornerPx.x())), static_cast<int>(std::lround(top)));
}

QSizeF PlateauCornerControl::naturalSize() const {
    // The delete button ends the row, so its right edge plus the padding is the card's width. A
    // part added after it has to take its place here.
    const QRectF last = naturalRect(Part::remove);
    return QSizeF(last.right() + kPadding, kHeight);
}

QRectF PlateauCornerControl::naturalRect(Part part) const {
    const QString name = plateau_ ? plateau_->name : QString();
    const double nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(name) + 16;
    const QRectF nameRect(kPadding, kPadding, nameWidth, kButton);
    const QRectF view3d(nameRect.right() + 2, kPadding, kButton, kButton);
    const QRectF remove(view3d.right() + kGapBeforeDelete, kPadding, kButton, kButton);
    switch (part) {
        case Part::name:
            return nameRect;
        case Part::view3d:
            return view3d;
        case Part::remove:
            return remove;
        case Part::none:
            break;
    }
    return {};
}

QRect PlateauCornerControl::partRect(Part part) const {
    const QRectF r = naturalRect(part);
    // Rounded outwards to whole pixels, so at small scales neighbouring parts may overlap by a
    // pixel; partAt tests the unrounded rectangles instead.
    return QRectF(r.topLeft() * scale_, r.size() * scale_).toAlignedRect();
}

PlateauCornerControl::Part PlateauCornerControl::partAt(QPoint position) const {
    // Undoes the painter's scale so that the hit test uses the rectangles that were drawn: at
    // scale 0.5, pixel (40, 10) is tested as (80, 20). The padding and the gaps between parts give
    // Part::none.
    const QPointF natural = QPointF(position) / scale_;
    for (Part part : {Part::name, Part::view3d, Part::remove}) {
        if (naturalRect(part).contains(natural)) {
            return part;
        }
    }
    return Part::none;
}

QString PlateauCornerControl::toolTipFor(Part part) const {
    const QString name = plateau_ ? plateau_->name : QString();
    switch (part) {
        case Part::view3d:
            return QStringLiteral("Rendu 3D — ") + name;
        case Part::remove:
            return QStringLiteral("Supprimer ") + name;
        default:
            return {};
    }
}

void PlateauCornerControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything drawn below is in unscaled units, the icons' rectangles included.
    p.scale(scale_, scale_);
    const QColor ink = active_ ? QColor::fromRgba(theme::kAccent) : QColor::fromRgba(kInactiveInk);

    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(0, 0), naturalSize()), kCardRadius, kCardRadius);
    p.fillPath(card, active_ ? QColor(Qt::white) : QColor::fromRgba(kInactiveCard));
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    p.drawPath(card);

    p.setFont(nameFont());
    p.setPen(ink);
    p.drawText(naturalRect(Part::name), Qt::AlignCenter, plateau_ ? plateau_->name : QString());

    auto button = [&](Part part, const QColor& background, const QString& icon,
                      const QColor& color) {
        const QRectF r = naturalRect(part);
        QPainterPath shape;
        shape.addRoundedRect(r, 4, 4);
        p.fillPath(shape, background);
        // Six units off each side leave about 18 of the button's 30 for the glyph.
        materialIcon(icon, color).paint(&p, r.adjusted(6, 6, -6, -6).toAlignedRect());
    };
    QColor wash = ink;
    wash.setAlphaF(0.09f);
    button(Part::view3d, wash, QStringLiteral("view_in_ar"), ink);
    button(Part::remove, QColor::fromRgba(kDeleteBackground), QStringLiteral("delete"),
           QColor::fromRgba(kDeleteInk));
}

void PlateauCornerControl::mousePressEvent(QMouseEvent* event) {
    // Another mouse button clears the remembered part, so its release cannot complete a click. The
    // event is accepted even between the parts, which keeps it from going on to the parent.
    pressed_ = event->button() == Qt::LeftButton ? partAt(event->position().toPoint()) : Part::none;
    event->accept();
}

void PlateauCornerControl::mouseReleaseEvent(QMouseEvent* event) {
    const Part part = partAt(event->position().toPoint());
    // A click must end on the part it began on; dragging off a button cancels it. Pressing and
    // releasing between the parts passes too, as Part::none, but matches no action below.
    const bool clicked = event->button() == Qt::LeftButton && part == pressed_;
    pressed_ = Part::none;
    event->accept();
    if (!clicked || !plateau_) {
        return;
    }
    // The action may rebuild the overlay: keep what it needs.
    const PlateauPtr plateau = plateau_;
    PlateauOverlayActions* actions = actions_;
    // The local copy is passed, not plateau_: the action receives a reference, and a setView
    // called from inside it may assign another plateau to the member.
    if (part == Part::name && actions->activate) {
        actions->activate(plateau);
    } else if (part == Part::view3d && actions->open3d) {
        actions->open3d(plateau);
    } else if (part == Part::remove && actions->remove) {
        actions->remove(plateau);
    }
}

bool PlateauCornerControl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipFor(partAt(help->pos()));
        if (text.isEmpty()) {
            // Hides the tip left by a neighbouring part when the pointer is now over the name or a
            // gap.
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

PlateauOverlay::PlateauOverlay(QWidget* parent, PlateauOverlayActions actions)
    : QWidget(parent),
      actions_(std::move(actions)),
      panel_(new QWidget(this)),
      choice_(new QComboBox(panel_)),
      counter_(new QLabel(panel_)),
      add_(new QToolButton(panel_)),
      create_(new QPushButton(this)) {
    setObjectName(QStringLiteral("plateauOverlay"));

    panel_->setObjectName(QStringLiteral("plateauPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground, true);
    panel_->setStyleSheet(QStringLiteral("#plateauPanel { background: white; border-radius: 8px;"
                                         " border: 1px solid %1; }")
                              .arg(theme::css(theme::kHairline)));
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(8);
    choice_->setToolTip(QStringLiteral("Plateau actif"));
    choice_->setMinimumWidth(120);
    row->addWidget(choice_);
    counter_->setStyleSheet(QStringLiteral("color: #4B5563; font-weight: 600;"));
    row->addWidget(counter_);
    add_->setAutoRaise(true);
    add_->setIcon(materialIcon(QStringLiteral("add_box"), QColor::fromRgba(theme::kAccent)));
    add_->setIconSize(QSize(22, 22));
    row->addWidget(add_);

    create_->setText(QStringLiteral("Créer un plateau"));
    create_->setIcon(materialIcon(QStringLiteral("add"), Qt::white));
    create_->setObjectName(QStringLiteral("createPlateau"));
    create_->setCursor(Qt::PointingHandCursor);
    create_->setStyleSheet(
        QStringLiteral("#createPlateau { background: %1; color: white; border-radius: 8px;"
                       " padding: 10px 18px; font-weight: 600; }")
            .arg(theme::css(theme::kAccent)));

    // QComboBox emits activated for the user's choices only, so setting the index in setView does
    // not call the action. The plateau is found by the id stored with the entry.
    connect(choice_, &QComboBox::activated, this, [this](int index) {
        const QString id = choice_->itemData(index).toString();
        for (const PlateauPtr& plateau : view_.plateaus) {
            if (plateau->id == id) {
                if (actions_.activate) {
                    actions_.activate(plateau);
                }
                return;
            }
        }
    });
    auto add = [this] {
        if (actions_.add) {
            actions_.add();
        }
    };
    connect(add_, &QToolButton::clicked, this, add);
    connect(create_, &QPushButton::clicked, this, add);
}

std::vector<PlateauCornerControl*> PlateauOverlay::cornerControls() const {
    return corners_;
}

void PlateauOverlay::setView(const PlateauOverlayView& view) {
    view_ = view;
    const int count = static_cast<int>(view_.plateaus.size());

    // The drop-down is filled again only when its entries change, so that a
    // choice in progress is not pulled from under it.
    bool same = choice_->count() == count;
    for (int i = 0; same && i < count; ++i) {
        same = choice_->itemData(i).toString() == view_.plateaus[i]->id &&
               choice_->itemText(i) == view_.plateaus[i]->name;
    }
    // Holds until setView returns: refilling the list and setting its index would otherwise emit
    // currentIndexChanged to whoever listens to the drop-down.
    const QSignalBlocker block(choice_);
    if (!same) {
        choice_->clear();
        for (const PlateauPtr& plateau : view_.plateaus) {
            choice_->addItem(plateau->name, plateau->id);
        }
    }
    // Without an active plateau, or with an id that is not in the list (findData gives -1), the
    // drop-down shows no choice.
    choice_->setCurrentIndex(view_.activePlateauId ? choice_->findData(*view_.activePlateauId)
                                                   : -1);

    // The 25 is written out here and in the tool tip below, while the limit tested comes from
    // kMaxPlateaus; a change of limit touches all three.
    counter_->setText(QString::number(count) + QStringLiteral("/25"));
    const bool full = count >= FoamPlateau::kMaxPlateaus;
    add_->setEnabled(!full);
    add_->setToolTip(full ? QStringLiteral("Limite de 25 plateaux atteinte")
                          : QStringLiteral("Ajouter un plateau"));
    create_->setVisible(count == 0);

    // Controls beyond the plateau count go later: one of them may be the
    // sender of the action that brought us here.
    while (static_cast<int>(corners_.size()) > count) {
        // deleteLater acts only once control is back in the event loop; until then the control is
        // hidden and, out of corners_, no longer counted in the mask.
        corners_.back()->hide();
        corners_.back()->deleteLater();
        corners_.pop_back();
    }
    while (static_cast<int>(corners_.size()) < count) {
        auto* corner = new PlateauCornerControl(this, &actions_);
        // A child made after its parent is on show stays hidden until it is shown itself.
        corner->show();
        corners_.push_back(corner);
    }
    // Controls belong to positions, not to plateaus: when the first of three plateaus goes, the
    // last control is dropped and the other two take over the remaining plateaus.
    for (int i = 0; i < count; ++i) {
        const PlateauPtr& plateau = view_.plateaus[i];
        corners_[i]->setPlateau(plateau, view_.activePlateauId == plateau->id,
                                PlateauCornerControl::scaleFor(plateau->size.width(), view_.ppm));
    }
    layoutControls();
}

void PlateauOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void PlateauOverlay::layoutControls() {
    // Corner controls first, in list order, then the panel and the create
    // button above them.
    QRegion region;
    for (PlateauCornerControl* corner : corners_) {
        const QPointF offset = corner->plateau()->offset;
        // World millimetres to canvas pixels: with the origin at (100, 50) and 0.5 px per mm, an
        // offset of (200, 0) lands at (200, 50).
        corner->placeAt(view_.worldOriginPx + offset * view_.ppm);
        region += corner->geometry();
    }
    panel_->adjustSize();
    panel_->move(kPanelLeft, kPanelTop);
    panel_->raise();
    region += panel_->geometry();
    // isVisibleTo asks whether the button would show along with the overlay. isVisible would be
    // false while the overlay itself is still hidden, and the button would be left out of the
    // mask.
    if (create_->isVisibleTo(this)) {
        create_->adjustSize();
        create_->move((width() - create_->width()) / 2, (height() - create_->height()) / 2);
        create_->raise();
        region += create_->geometry();
    }
    // Qt takes an empty region as no mask at all, which would let the overlay catch the pointer
    // over the whole canvas; a single pixel avoids that.
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

}  // namespace quarv
