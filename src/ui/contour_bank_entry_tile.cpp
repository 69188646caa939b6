/*
 * Builds the card for one bank entry and turns clicks, menu choices and double clicks on it into
 * calls of the supplied callbacks, and drags into JSON that a drop target can read back. The
 * constructor fills the labels once, while the preview, the callbacks and the drag read the entry
 * again later through a reference, so it has to stay alive and in place. A left press records a
 * position, a move far enough from it starts the drag, and the tile may be destroyed before that
 * drag returns.
 */
#include "ui/contour_bank_entry_tile.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/flow_layout.h"
#include "ui/material_icon.h"
#include "ui/theme.h"
#include "utils/json_text.h"

namespace quarv {
namespace {

// These two values share one string space with the folder paths in the menu's action data;
// choose() tests for them first.
const QString kEdit = QStringLiteral("__edit__");
const QString kDelete = QStringLiteral("__delete__");

QLabel* line(const QString& text, const QString& style, QWidget* parent, bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setWordWrap(wrap);
    // Names, references and descriptions are the user's data: plain text shows characters such as
    // angle brackets literally, where QLabel would otherwise detect rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString typeIcon(ContourBankFieldType type) {
    switch (type) {
        case ContourBankFieldType::checkbox:
            return QStringLiteral("check_box");
        case ContourBankFieldType::number:
            return QStringLiteral("pin");
        case ContourBankFieldType::text:
            break;
    }
    return QStringLiteral("short_text");
}

// Hands the value label back through `text`, which must not be null. The label is a child of the
// returned box, so the caller only borrows it.
QWidget* chip(const ContourBankCustomField& field, QLabel** text, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("fieldChip"));
    box->setStyleSheet(QStringLiteral("#fieldChip { background: #EFF7F5; border: 1px solid %1;"
                                      " border-radius: 6px; }")
                           .arg(theme::cssRgba(theme::kAccent, 56)));
    // The label's own limit below follows from this one: 210 less the 13 pixel icon and 18 pixels
    // of margins and spacing (6 + 8 + 4) leaves 179.
    box->setMaximumWidth(210);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 3, 8, 3);
    row->setSpacing(4);
    auto* icon = new QLabel(box);
    icon->setPixmap(
        materialIcon(typeIcon(field.type), QColor::fromRgba(theme::kAccent)).pixmap(13, 13));
    row->addWidget(icon);
    *text = line(field.name + QStringLiteral(": ") + field.displayValue(),
                 QStringLiteral("font-weight: 600; font-size: 11px;"), box);
    (*text)->setMaximumWidth(210 - 13 - 18);
    row->addWidget(*text);
    return box;
}

// Elides a label's text to its width (one line).
void elide(QLabel* label, int width) {
    // The label keeps only the shortened text, so giving it more width later does not bring the
    // rest back.
    label->setText(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, width));
}

}  // namespace

// The caller owns the returned object until it hands it on, as startDrag() does with
// QDrag::setMimeData().
QMimeData* contourBankEntryMimeData(const ContourBankEntry& entry) {
    auto* mime = new QMimeData();
    mime->setData(QString::fromLatin1(kContourBankEntryMimeType),
                  QByteArray::fromStdString(encodeJson(entry.toJson(), false)));
    return mime;
}

std::optional<ContourBankEntry> contourBankEntryFromMimeData(const QMimeData* mime) {
    const QString type = QString::fromLatin1(kContourBankEntryMimeType);
    if (mime == nullptr || !mime->hasFormat(type)) {
        return std::nullopt;
    }
    // Malformed JSON or a document that does not convert to an entry counts as "no entry" here, so
    // a caller has one result to test and no exceptions derived from std::exception to handle.
    try {
        const Json object = parseJsonDocument(mime->data(type));
        if (!object.is_object()) {
            return std::nullopt;
        }
        return ContourBankEntry::fromJson(object, currentMicroTime());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QTransform> contourBankPreviewTransform(
    const std::vector<ContourBankPreviewContour>& contours, QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    // Written as !(w > 0) instead of w <= 0 so that NaN is refused too.
    if (!(w > 0) || !(h > 0) || contours.empty()) {
        return std::nullopt;
    }
    // The infinities are neutral starting values that the first point replaces. If no contour has
    // a point, the width stays at minus infinity and the check below returns nothing.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const ContourBankPreviewContour& contour : contours) {
        for (const QPointF& p : contour.points) {
            left = std::min(left, p.x());
            top = std::min(top, p.y());
            right = std::max(right, p.x());
            bottom = std::max(bottom, p.y());
        }
    }
    const double bw = right - left;
    const double bh = bottom - top;
    if (!(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh)) {
        return std::nullopt;
    }
    // The smaller ratio fits both directions. For a 200 x 86 box and bounds of 100 x 50, the
    // ratios are 184 / 100 = 1.84 and 70 / 50 = 1.4, so the scale is 1.4. The lower limit of 1
    // matters for tiny boxes: at a width of 10 the target is 1 pixel, not -6.
    const double s = std::min(std::clamp(w - 16, 1.0, w) / bw, std::clamp(h - 16, 1.0, h) / bh);
    // Centres the scaled bounds. With the numbers above and left = 10, ox = (200 - 140) / 2 - 14 =
    // 16, so x = 10 lands on pixel 30 and x = 110 on pixel 170, 30 pixels from either side.
    const double ox = (w - bw * s) / 2 - left * s;
    const double oy = (h - bh * s) / 2 - top * s;
    return QTransform(s, 0, 0, s, ox, oy);
}

// Only the pointer is stored, and each paint reads through it, so it must not be null and must
// stay valid as long as the widget can be painted.
ContourBankPreview::ContourBankPreview(const ContourBankEntry* entry, QWidget* parent)
    : QWidget(parent), entry_(entry) {
    setFixedHeight(kHeight);
    setMinimumWidth(40);
}

void ContourBankPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the 1 pixel outline on pixel centres and keeps it from being
    // clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgba(theme::kHairline), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 6, 6);
    if (entry_->previewContours.empty()) {
        const QPixmap icon =
            materialIcon(QStringLiteral("show_chart"), QColor::fromRgbF(0, 0, 0, 0.25f))
                .pixmap(28, 28);
        painter.drawPixmap((width() - 28) / 2, (height() - 28) / 2, icon);
        return;
    }
    const std::optional<QTransform> map =
        contourBankPreviewTransform(entry_->previewContours, QSizeF(size()));
    // The frame stays empty when the points span no area, for instance a single horizontal line,
    // whose bounds have a height of 0.
    if (!map) {
        return;
    }
    QPen pen(QColor::fromRgba(theme::kAccent), 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const ContourBankPreviewContour& contour : entry_->previewContours) {
        // A single point gives nothing to stroke, though it did count towards the bounds. The test
        // also keeps front() below from being called on an empty contour.
        if (contour.points.size() < 2) {
            continue;
        }
        // The points are mapped one by one instead of setting the transform on the painter, which
        // would scale the 1.4 pixel pen along with the drawing.
        QPainterPath path(map->map(contour.points.front()));
        for (std::size_t i = 1; i < contour.points.size(); ++i) {
            path.lineTo(map->map(contour.points[i]));
        }
        if (contour.closed) {
            path.closeSubpath();
        }
        painter.drawPath(path);
    }
}

// Adds the rows from top to bottom and leaves out the reference, folder, chips and description
// when they are empty. Labels and menu are filled here and not refreshed, so a changed entry or
// folder list needs a new tile.
ContourBankEntryTile::ContourBankEntryTile(const ContourBankEntry& entry,
                                           const std::vector<ContourBankFolder>& folders,
                                           Actions actions, QWidget* parent)
    : QFrame(parent), entry_(entry), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("bankEntryTile"));
    setStyleSheet(
        QStringLiteral("#bankEntryTile { background: #F7F9FA; border: 1px solid #E1E5EA;"
                       " border-radius: 8px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    // This passes the address of the entry the caller gave, not of a copy, so the preview depends
    // on the same lifetime as the tile.
    column->addWidget(new ContourBankPreview(&entry_, this));

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(4);
    auto* name = line(entry.name, QStringLiteral("font-weight: 800;"), this, true);
    // Leaves room for two lines and 2 spare pixels; a longer name still wraps but is cut off below
    // that.
    name->setMaximumHeight(2 * name->fontMetrics().lineSpacing() + 2);
    titleRow->addWidget(name, 1);
    insert_ = new QToolButton(this);
    insert_->setAutoRaise(true);
    insert_->setFixedSize(34, 34);
    insert_->setIcon(materialIcon(QStringLiteral("add")));
    insert_->setToolTip(QStringLiteral("Inserer au centre"));
    titleRow->addWidget(insert_);
    organise_ = new QToolButton(this);
    organise_->setAutoRaise(true);
    organise_->setFixedSize(34, 34);
    organise_->setIcon(materialIcon(QStringLiteral("more_vert")));
    organise_->setToolTip(QStringLiteral("Organiser"));
    organise_->setPopupMode(QToolButton::InstantPopup);
    organise_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    menu_ = new QMenu(organise_);
    menu_->addAction(QStringLiteral("Modifier"))->setData(kEdit);
    menu_->addSeparator();
    // The empty string stands for the root, so this item goes through choose() as an ordinary
    // move.
    menu_->addAction(QStringLiteral("Deplacer vers Racine"))->setData(QString());
    for (const QString& target : moveTargets(entry, folders)) {
        menu_->addAction(QStringLiteral("Deplacer vers ") + target)->setData(target);
    }
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Supprimer"))->setData(kDelete);
    organise_->setMenu(menu_);
    titleRow->addWidget(organise_);
    column->addLayout(titleRow);
    connect(insert_, &QToolButton::clicked, this, [this] {
        if (actions_.insert) {
            actions_.insert(entry_);
        }
    });
    // Each action carries its value as data, so one connection serves the whole menu, however many
    // folders it lists.
    connect(menu_, &QMenu::triggered, this,
            [this](QAction* action) { choose(action->data().toString()); });

    if (!entry.reference.trimmed().isEmpty()) {
        QLabel* reference = line(
            entry.reference,
            QStringLiteral("color: %1; font-weight: 700;").arg(theme::css(theme::kAccent)), this);
        column->addWidget(reference);
    }

    auto* countRow = new QHBoxLayout();
    countRow->setSpacing(4);
    auto* chart = new QLabel(this);
    chart->setPixmap(materialIcon(QStringLiteral("show_chart"), QColor::fromRgbF(0, 0, 0, 0.54f))
                         .pixmap(14, 14));
    countRow->addWidget(chart);
    countRow->addWidget(line(QString::number(entry.shapes.size()) + QStringLiteral(" contour(s)"),
                             QStringLiteral("color: rgba(0, 0, 0, 138); font-size: 11px;"), this),
                        1);
    const QRectF& bounds = entry.boundsMm;
    size_ = line(QString(), QStringLiteral("color: rgba(0, 0, 0, 115); font-size: 11px;"), this);
    // Sides are rounded to whole millimetres: 119.6 by 36.2 reads "120 x 36 mm". Without a
    // positive width and height the text stays empty, which hides the label below.
    if (bounds.width() > 0 && bounds.height() > 0) {
        size_->setText(QString::number(std::llround(bounds.width())) + QStringLiteral(" x ") +
                       QString::number(std::llround(bounds.height())) + QStringLiteral(" mm"));
    }
    size_->setVisible(!size_->text().isEmpty());
    countRow->addWidget(size_, 0, Qt::AlignRight);
    column->addLayout(countRow);

    if (!entry.folderPath.isEmpty()) {
        QLabel* folder = line(entry.folderPath,
                              QStringLiteral("color: rgba(0, 0, 0, 97); font-size: 11px;"), this);
        elide(folder, 280);
        column->addWidget(folder);
    }
    if (!entry.customFields.empty()) {
        auto* chips = new QWidget(this);
        auto* wrap = new FlowLayout(chips, 6);
        for (const ContourBankCustomField& field : entry.customFields) {
            QLabel* text = nullptr;
            wrap->addWidget(chip(field, &text, chips));
            // Kept so that chipTexts() can read the texts back; the labels belong to their chips
            // and are not deleted through this list.
            chips_.push_back(text);
        }
        column->addWidget(chips);
    }
    if (!entry.description.trimmed().isEmpty()) {
        QLabel* description =
            line(entry.description, QStringLiteral("color: rgba(0, 0, 0, 138); font-size: 11px;"),
                 this, true);
        description->setMaximumHeight(2 * description->fontMetrics().lineSpacing() + 2);
        column->addWidget(description);
    }
}

QString ContourBankEntryTile::sizeText() const {
    return size_->text();
}

QStringList ContourBankEntryTile::chipTexts() const {
    QStringList texts;
    for (const QLabel* chipText : chips_) {
        texts.push_back(chipText->text());
    }
    return texts;
}

std::vector<QString> ContourBankEntryTile::moveTargets(
    const ContourBankEntry& entry, const std::vector<ContourBankFolder>& folders) {
    std::vector<QString> targets;
    for (const ContourBankFolder& folder : folders) {
        if (folder.path != entry.folderPath) {
            targets.push_back(folder.path);
        }
    }
    // Comparing in lower case puts "alpha" before "Beta". The stable sort keeps the bank's order
    // for paths that differ only in case.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return targets;
}

QPixmap ContourBankEntryTile::dragFeedback(const ContourBankEntry& entry) {
    constexpr int kWidth = 220;
    constexpr int kCardHeight = 44;
    constexpr int kShadow = 16;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Allocated in device pixels but painted in logical ones once the ratio is set: the 236 x 68
    // picture takes 472 x 136 pixels at a ratio of 2, which keeps text and icon sharp.
    QPixmap pixmap(QSize(kWidth + kShadow, kCardHeight + 8 + kShadow) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow below the card: a few widening translucent layers.
    for (int i = kShadow / 2; i > 0; --i) {
        // The passes run from 8 pixels of spread down to 1, each with an alpha of 6 out of 255.
        // Where they overlap the alpha adds up, so the shadow fades outwards.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(
            QRectF(kShadow / 2.0 - i, 8 + kShadow / 2.0 - i, kWidth - kShadow + 2 * i,
                   kCardHeight - kShadow / 2.0 + 2 * i),
            8 + i, 8 + i);
    }
    const QRectF card(0.5, 0.5, kWidth - 1, kCardHeight - 1);
    painter.setBrush(Qt::white);
    QColor border = QColor::fromRgba(theme::kAccent);
    border.setAlphaF(0.55f);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(card, 8, 8);
    painter.drawPixmap(
        12, (kCardHeight - 20) / 2,
        materialIcon(QStringLiteral("open_with"), QColor::fromRgba(theme::kAccent)).pixmap(20, 20));
    QFont font = painter.font();
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Begins 8 pixels after the icon (12 + 20 + 8) and is 168 wide, which leaves 12 pixels free at
    // the card's right edge.
    const QRect textBox(40, 0, kWidth - 52, kCardHeight);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(entry.name, Qt::ElideRight, textBox.width()));
    return pixmap;
}

// Any value other than the two reserved ones is passed on as the target folder without checking
// that the folder exists. A choice whose callback is not set does nothing.
void ContourBankEntryTile::choose(const QString& value) {
    if (value == kEdit) {
        if (actions_.edit) {
            actions_.edit(entry_);
        }
    } else if (value == kDelete) {
        if (actions_.remove) {
            actions_.remove(entry_);
        }
    } else if (actions_.move) {
        actions_.move(entry_, value);
    }
}

void ContourBankEntryTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // There is no release handler, so the position survives a plain click. The button test in
        // mouseMoveEvent() keeps it from starting a drag, and the next left press overwrites it.
        pressAt_ = event->position().toPoint();
    }
    QFrame::mousePressEvent(event);
}

void ContourBankEntryTile::mouseMoveEvent(QMouseEvent* event) {
    if (pressAt_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *pressAt_).manhattanLength() >=
            QApplication::startDragDistance()) {
        // Cleared before the drag begins, so that moves delivered during or after it cannot start
        // another one without a new press.
        pressAt_.reset();
        startDrag();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

void ContourBankEntryTile::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click arrives here and not as a press event, so the position of
    // the first one is still set. Left in place, a small move with the button still down would
    // start a drag right after the insertion.
    pressAt_.reset();
    if (event->button() == Qt::LeftButton && actions_.insert) {
        actions_.insert(entry_);
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

void ContourBankEntryTile::startDrag() {
    // Qt disposes of the QDrag itself once the drag is over, so it is not deleted here; it also
    // takes ownership of the MIME data.
    auto* drag = new QDrag(this);
    drag->setMimeData(contourBankEntryMimeData(entry_));
    drag->setPixmap(dragFeedback(entry_));
    drag->setHotSpot(QPoint(0, 0));
    // The tile stays in its list, faded, while the drag lasts.
    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.45);
    setGraphicsEffect(fade);
    // Events can be handled while exec() runs, and a drop may lead to a rebuilt list that deletes
    // this tile. The guarded pointer is null in that case, and no member may be touched after
    // exec() without testing it.
    const QPointer<ContourBankEntryTile> self(this);
    drag->exec(Qt::CopyAction);
    if (self) {
        // The widget owns its effect, so setting null both restores full opacity and deletes the
        // effect.
        setGraphicsEffect(nullptr);
    }
}

}  // namespace quarv
