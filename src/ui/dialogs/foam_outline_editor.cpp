/*
 * Edits a closed polygon on a zoomable canvas and hands back the reshaped outline when it is
 * applied. The canvas widget turns Qt mouse events into pointerDown(), pointerMove(), pointerEnd()
 * and wheel(), which change the draft, the selection or the view; refresh() then brings the
 * controls up to date and schedules a repaint from the snapshot made by painter(). Drawing and hit
 * testing share one mapping, screen = world * scale_ + pan_. Changes to the draft sit between
 * beginEdit() and endEdit(), and while a pointer is held, zooming by wheel, undo, removal,
 * dimensioning and applying are refused.
 */
#include "ui/dialogs/foam_outline_editor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "ui/dialogs/question_box.h"
#include "ui/dialogs/segment_dimension_dialog.h"
#include "ui/material_icon.h"
#include "ui/theme.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

// Written as 0xAARRGGBB. The painter converts them with QColor::fromRgba, which keeps the alpha
// byte, so a value without the leading FF would paint as transparent.
constexpr QRgb kCanvasBackground = 0xFFF0F3F2;
constexpr QRgb kShapeFill = 0xFFE5E7EB;
constexpr QRgb kShapeStroke = 0xFF343D3A;
constexpr QRgb kErrorRed = 0xFFDC2626;
// Space kept free around the outline when the view is fitted, in px.
constexpr double kFitMarginPx = 100;

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QString fixed1(double value) {
    return QString::fromStdString(formatFixed(value, 1));
}

// Runs the dialog modally and gives back its points. exec() spins a nested event loop in which the
// parent may be destroyed and take the dialog with it; the QPointer then reads null and nothing is
// returned. Otherwise the result is copied out before the dialog is deleted, which would else live
// as long as its parent.
std::optional<std::vector<QPointF>> runSegmentDimensionDialog(
    QWidget* parent, const std::vector<QPointF>& points, int initialSegment,
    const std::function<std::optional<QString>(const std::vector<QPointF>&)>& validator) {
    QPointer<SegmentDimensionDialog> dialog = new SegmentDimensionDialog(
        points, true, initialSegment, validator, [](bool) {}, parent);
    dialog->exec();
    if (!dialog) {
        return std::nullopt;
    }
    std::optional<std::vector<QPointF>> result = dialog->resultPoints();
    delete dialog;
    return result;
}

}  // namespace

// The editor's canvas: paints through FoamOutlinePainter and hands the
// mouse to the editor, one pointer (the mouse) at a time.
class FoamOutlineCanvas : public QWidget {
  public:
    explicit FoamOutlineCanvas(FoamOutlineEditor* editor) : QWidget(editor), editor_(editor) {
        setMinimumSize(200, 200);
        // Without tracking, moves arrive just while a button is held, so pointerMove() sees drags
        // and no hovering.
        setMouseTracking(false);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setClipRect(rect());
        editor_->painter().paint(p, size());
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        editor_->canvasResized(size());
    }
    void mousePressEvent(QMouseEvent* event) override {
        // A further button while one is held belongs to the gesture under way.
        if (event->buttons() != event->button()) {
            return;
        }
        // Another button than the left one still starts a gesture, but one that can only pan,
        // since picking needs the last argument to be true.
        editor_->pointerDown(0, event->position(), event->button() == Qt::LeftButton);
    }
    void mouseMoveEvent(QMouseEvent* event) override { editor_->pointerMove(0, event->position()); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // buttons() holds what is still pressed after this release. With left and right both down,
        // letting go of left continues the gesture; it ends when right is up too.
        if (event->buttons() == Qt::NoButton) {
            editor_->pointerEnd(0);
        }
    }
    void wheelEvent(QWheelEvent* event) override {
        const QPoint pixels = event->pixelDelta();
        // angleDelta() counts eighths of a degree. A usual notch of 120 is 15 degrees and becomes
        // -100 when turned away from the user, which wheel() makes a zoom of exp(0.2), about 1.22.
        // Devices that report pixels use them directly, with the same change of sign.
        const double dy = pixels.isNull() ? -event->angleDelta().y() / 8.0 * 100 / 15
                                          : -static_cast<double>(pixels.y());
        editor_->wheel(event->position(), dy);
        event->accept();
    }

  private:
    FoamOutlineEditor* editor_;
};

// Paints in two passes: the fills and strokes under a world-to-screen transform, then the handles
// and vertices in plain pixels, so that these keep their size at any zoom.
void FoamOutlinePainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(kCanvasBackground));

    painter.save();
    painter.translate(pan);
    painter.scale(scale, scale);
    QPolygonF polygon;
    for (const QPointF& p : points) {
        polygon << p;
    }
    QPainterPath outline;
    outline.addPolygon(polygon);
    // addPolygon() leaves the path open; without this the stroke would miss the segment from the
    // last point back to the first.
    outline.closeSubpath();
    painter.fillPath(outline, Qt::white);
    for (const ShapePtr& shape : shapes) {
        const QPainterPath path = shape->outlinePathWorld().toPainterPath();
        painter.fillPath(path, QColor::fromRgba(kShapeFill));
        // The pen is scaled along with the drawing, so its width is divided by the scale: at scale
        // 4 it is 0.25 units wide, which shows as 1 px.
        painter.strokePath(path, QPen(QColor::fromRgba(kShapeStroke), 1 / scale));
    }
    // Stroked after the shapes so that a shape reaching the edge does not hide the outline.
    painter.strokePath(outline, QPen(error ? QColor::fromRgba(kErrorRed) : accent, 2 / scale));
    painter.restore();

    const int n = static_cast<int>(points.size());
    for (int i = 0; i < n; ++i) {
        const QPointF a = points[static_cast<std::size_t>(i)] * scale + pan;
        // The modulo closes the polygon: with 4 points, segment 3 runs from point 3 to point 0.
        const QPointF b = points[static_cast<std::size_t>((i + 1) % n)] * scale + pan;
        // pointerDown() applies the same two conditions when it looks for a handle. Change them
        // together, or a visible handle stops answering or an invisible one can be clicked.
        if (n < FoamStock::kMaxPoints && distance(a, b) >= kHandleSegmentPx) {
            const QPointF m = (a + b) / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(m, 6, 6);
            painter.setPen(QPen(accent, 1.5));
            painter.drawLine(m - QPointF(3, 0), m + QPointF(3, 0));
            painter.drawLine(m - QPointF(0, 3), m + QPointF(0, 3));
        }
        const bool chosen = selected == i;
        painter.setPen(QPen(chosen ? QColor(Qt::white) : accent, 2));
        painter.setBrush(chosen ? accent : QColor(Qt::white));
        painter.drawEllipse(a, chosen ? 7 : 5, chosen ? 7 : 5);
    }
    painter.restore();
}

// Builds the controls, connects them and ends with refresh(). The buttons refuse the focus so that
// Delete, Ctrl+Z and the other keys keep reaching keyPressEvent() after a click.
FoamOutlineEditor::FoamOutlineEditor(const FoamOutlineEditorArguments& arguments, QWidget* parent)
    : QDialog(parent),
      arguments_(arguments),
      draft_(std::make_unique<FoamOutlineDraft>(arguments.stock, arguments.sizeMm)),
      snap_(arguments.snapToGrid) {
    // The default way to ask for a length; setDimensionDialog() can replace it, which lets
    // dimension() run without a real dialog.
    dimensionDialog_ = [this](const std::vector<QPointF>& points, int initialSegment,
                              const auto& validator) {
        return runSegmentDimensionDialog(this, points, initialSegment, validator);
    };
    setModal(true);
    setWindowTitle(QStringLiteral("Éditer la forme de la mousse"));
    setFocusPolicy(Qt::StrongFocus);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    title_ = new QLabel(QStringLiteral("Éditer la forme de la mousse — ") + arguments_.plateauName,
                        this);
    title_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    root->addWidget(title_);
    root->addWidget(new QLabel(
        QStringLiteral("Glissez les points du contour. Cliquez sur un + pour ajouter un point. "
                       "Molette : zoom · Glissez le fond pour déplacer la vue."),
        this));

    auto* bar = new QHBoxLayout();
    auto iconButton = [this, bar](const QString& icon, const QString& tip) {
        auto* button = new QToolButton(this);
        button->setIcon(materialIcon(icon));
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(button);
        return button;
    };
    dimension_ = new QPushButton(materialIcon(QStringLiteral("straighten")),
                                 QStringLiteral("Dimensionner un segment"), this);
    dimension_->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(dimension_);
    undo_ = iconButton(QStringLiteral("undo"), QStringLiteral("Annuler (Ctrl+Z)"));
    redo_ = iconButton(QStringLiteral("redo"), QStringLiteral("Rétablir (Ctrl+Y)"));
    remove_ = new QPushButton(QStringLiteral("Supprimer le point"), this);
    remove_->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(remove_);
    zoomOut_ = iconButton(QStringLiteral("zoom_out"), QStringLiteral("Réduire"));
    zoomIn_ = iconButton(QStringLiteral("zoom_in"), QStringLiteral("Agrandir"));
    center_ =
        iconButton(QStringLiteral("center_focus_strong"), QStringLiteral("Centrer la mousse"));
    snapChip_ = new QPushButton(QStringLiteral("Aimantation grille"), this);
    snapChip_->setCheckable(true);
    snapChip_->setFocusPolicy(Qt::NoFocus);
    snapChip_->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #CBD5E1; border-radius: 14px;"
                       " padding: 4px 14px; background: white; }"
                       "QPushButton:checked { background: %1; border-color: %2; }")
            .arg(theme::css(theme::kAccentWash), theme::css(theme::kAccent)));
    bar->addWidget(snapChip_);
    summary_ = new QLabel(this);
    bar->addWidget(summary_);
    bar->addStretch(1);
    root->addLayout(bar);

    canvas_ = new FoamOutlineCanvas(this);
    root->addWidget(canvas_, 1);

    auto* bottom = new QHBoxLayout();
    status_ = new QLabel(this);
    bottom->addWidget(status_, 1);
    cancel_ = new QPushButton(QStringLiteral("Annuler"), this);
    cancel_->setAutoDefault(false);
    cancel_->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(cancel_);
    apply_ = new QPushButton(QStringLiteral("Appliquer la forme"), this);
    apply_->setAutoDefault(false);
    apply_->setFocusPolicy(Qt::NoFocus);
    apply_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px;"
                       " padding: 8px 16px; font-weight: 600; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(theme::css(theme::kAccent), theme::css(theme::kAccentDisabled)));
    bottom->addWidget(apply_);
    root->addLayout(bottom);

    connect(dimension_, &QPushButton::clicked, this, &FoamOutlineEditor::dimension);
    connect(undo_, &QToolButton::clicked, this, [this] { history(false); });
    connect(redo_, &QToolButton::clicked, this, [this] { history(true); });
    connect(remove_, &QPushButton::clicked, this, &FoamOutlineEditor::removeSelected);
    // The zoom buttons hold the middle of the canvas still. Before the first fit there is no
    // recorded size, so the widget's own is used. Their factors are reciprocal (0.8 * 1.25 = 1),
    // so one click on each restores the scale unless a limit was met.
    auto centreOfCanvas = [this] {
        const QSizeF size = canvasSize_.value_or(QSizeF(canvas_->size()));
        return QPointF(size.width() / 2, size.height() / 2);
    };
    connect(zoomOut_, &QToolButton::clicked, this,
            [this, centreOfCanvas] { zoom(centreOfCanvas(), 0.8); });
    connect(zoomIn_, &QToolButton::clicked, this,
            [this, centreOfCanvas] { zoom(centreOfCanvas(), 1.25); });
    connect(center_, &QToolButton::clicked, this, [this] {
        if (canvasSize_) {
            fit(*canvasSize_);
        }
    });
    connect(snapChip_, &QPushButton::clicked, this, [this] {
        // snap_ is the reference, not the button: the click has already toggled the chip, and
        // refresh() sets its checked state from snap_ again.
        snap_ = !snap_;
        refresh();
    });
    connect(cancel_, &QPushButton::clicked, this, &FoamOutlineEditor::cancel);
    connect(apply_, &QPushButton::clicked, this, &FoamOutlineEditor::applyShape);
    // Has to come last, because refresh() touches the buttons, labels and canvas created above.
    refresh();
}

FoamOutlineEditor::~FoamOutlineEditor() = default;

// The points are copied at the time of the call, so later edits show only in a new painter.
FoamOutlinePainter FoamOutlineEditor::painter() const {
    return FoamOutlinePainter{draft_->points(),
                              arguments_.shapes,
                              pan_,
                              scale_,
                              selected_,
                              QColor::fromRgba(theme::kAccent),
                              error_.has_value()};
}

void FoamOutlineEditor::takeFocus() {
    setFocus();
}

// A new size refits the view and so drops the user's zoom and pan; a repeated size leaves them
// alone. The first resize makes the initial fit.
void FoamOutlineEditor::canvasResized(QSizeF size) {
    if (!canvasSize_ || *canvasSize_ != size) {
        fit(size);
    }
}

// Takes the smaller of the two axis scales so that both dimensions fit. A 900 x 600 canvas and a
// 400 x 200 outline from the origin give min(800 / 400, 500 / 200) = 2 and a pan of (450, 300) -
// (200, 100) * 2 = (50, 100). The floors of 1 prevent a zero or negative scale on a tiny canvas
// and a division by zero on a flat outline.
void FoamOutlineEditor::fit(QSizeF size) {
    const QRectF b = draft_->bounds();
    scale_ = std::clamp(
        std::min(std::max(size.width() - kFitMarginPx, 1.0) / std::max(b.width(), 1.0),
                 std::max(size.height() - kFitMarginPx, 1.0) / std::max(b.height(), 1.0)),
        kMinScale, kMaxScale);
    pan_ = QPointF(size.width() / 2, size.height() / 2) - b.center() * scale_;
    canvasSize_ = size;
    refresh();
}

// Keeps the world point under `focal` in place. From scale 1 and pan 0, a focal of (100, 50) and a
// factor of 1.25 give a pan of (-25, -12.5). The world point must be read before the scale
// changes, and the pan uses the clamped scale, so the view does not slide at a zoom limit.
void FoamOutlineEditor::zoom(QPointF focal, double factor) {
    const QPointF world = toWorld(focal);
    scale_ = std::clamp(scale_ * factor, kMinScale, kMaxScale);
    pan_ = focal - world * scale_;
    refresh();
}

void FoamOutlineEditor::wheel(QPointF position, double deltaY) {
    if (activePointer_) {
        return;
    }
    // The exponential makes equal and opposite turns cancel out: 100 gives about 0.82 and -100
    // about 1.22.
    zoom(position, std::exp(-0.002 * deltaY));
}

// Starts a gesture and decides what it does: a vertex within reach is dragged, else a handle
// inserts a point and drags it, else the view pans. Vertices go first, so they win where both are
// in reach. A second pointer is ignored until the first ends.
void FoamOutlineEditor::pointerDown(int pointer, QPointF position, bool primaryOnly) {
    if (activePointer_) {
        return;
    }
    takeFocus();
    activePointer_ = pointer;
    lastPointer_ = position;
    dragging_ = false;
    if (primaryOnly) {
        const std::vector<QPointF> points = draft_->points();
        const int n = static_cast<int>(points.size());
        std::optional<int> vertex;
        // Starting from the pick radius makes one comparison do both jobs: points out of reach are
        // refused and the nearest of the others is kept.
        double best = kVertexPickPx;
        for (int i = 0; i < n; ++i) {
            const double d = distance(toScreen(points[static_cast<std::size_t>(i)]), position);
            if (d < best) {
                best = d;
                vertex = i;
            }
        }
        if (vertex) {
            selected_ = vertex;
            // The offset from cursor to vertex, in world units, stops the vertex from jumping to
            // the cursor. Grabbed at 98 with the vertex at 100, it is 2, and a move to 150 puts
            // the vertex at 152.
            grab_ = points[static_cast<std::size_t>(*vertex)] - toWorld(position);
            // This edit stays open across the moves until pointerEnd() closes it.
            draft_->beginEdit();
            dragging_ = true;
        } else if (n < FoamStock::kMaxPoints) {
            for (int i = 0; i < n; ++i) {
                const QPointF a = points[static_cast<std::size_t>(i)];
                const QPointF b = points[static_cast<std::size_t>((i + 1) % n)];
                if (distance(toScreen(a), toScreen(b)) < FoamOutlinePainter::kHandleSegmentPx) {
                    continue;
                }
                const QPointF m = (a + b) / 2;
                if (distance(toScreen(m), position) <= kHandlePickPx) {
                    draft_->beginEdit();
                    // The new point goes right after the segment's start. On the closing segment
                    // of 4 points, i is 3 and the index 4 appends it at the end.
                    draft_->insertPoint(i + 1, m);
                    selected_ = i + 1;
                    grab_ = m - toWorld(position);
                    dragging_ = true;
                    break;
                }
            }
        }
    }
    refresh();
}

void FoamOutlineEditor::pointerMove(int pointer, QPointF position) {
    if (activePointer_ != pointer) {
        return;
    }
    if (dragging_ && selected_) {
        QPointF target = toWorld(position) + grab_;
        const double step = arguments_.gridStepMm;
        if (snap_ && step > 0) {
            // The vertex itself is snapped, not the cursor. With a step of 10, 23.7 goes to 20 and
            // 25 to 30, as std::round takes halves away from zero. The test above also keeps a
            // zero step out of the division.
            target =
                QPointF(std::round(target.x() / step) * step, std::round(target.y() / step) * step);
        }
        draft_->movePoint(*selected_, target);
        // The outline is not checked during a drag; the old message goes away here and
        // pointerEnd() checks the final shape.
        error_.reset();
    } else if (!dragging_) {
        // Both positions are in screen pixels, as is pan_, so no scaling is needed.
        pan_ += position - lastPointer_;
    }
    lastPointer_ = position;
    refresh();
}

void FoamOutlineEditor::pointerEnd(int pointer) {
    if (activePointer_ != pointer) {
        return;
    }
    // Also reached after a pan, for which no edit was begun.
    draft_->endEdit();
    activePointer_.reset();
    dragging_ = false;
    error_ = draft_->error();
    refresh();
}

void FoamOutlineEditor::removeSelected() {
    if (!selected_ || activePointer_) {
        return;
    }
    draft_->beginEdit();
    draft_->removePoint(*selected_);
    draft_->endEdit();
    // The index would now name the following point, or none if the last one was removed.
    selected_.reset();
    error_ = draft_->error();
    takeFocus();
    refresh();
}

void FoamOutlineEditor::history(bool redo) {
    if (activePointer_) {
        return;
    }
    if (redo) {
        draft_->redo();
    } else {
        draft_->undo();
    }
    // Undo and redo can change the number of points, so the old index may no longer fit.
    selected_.reset();
    error_ = draft_->error();
    takeFocus();
    refresh();
}

// Offers the selected point's segment, or the first one without a selection, and applies the
// returned points as one edit. The dialog runs its own event loop, in which this editor may be
// destroyed, so `self` is tested before any member is used again.
void FoamOutlineEditor::dimension() {
    if (activePointer_) {
        return;
    }
    const QPointer<FoamOutlineEditor> self(this);
    const std::optional<std::vector<QPointF>> points =
        dimensionDialog_(draft_->points(), selected_.value_or(0), FoamOutlineDraft::outlineError);
    if (!self) {
        return;
    }
    // Points are moved by index, so a result with another count cannot be matched to the draft and
    // is dropped.
    if (points && points->size() == draft_->points().size()) {
        draft_->beginEdit();
        for (std::size_t i = 0; i < points->size(); ++i) {
            draft_->movePoint(static_cast<int>(i), (*points)[i]);
        }
        draft_->endEdit();
        error_ = draft_->error();
        if (canvasSize_) {
            // A new length can push the outline out of view.
            fit(*canvasSize_);
        }
    }
    takeFocus();
    refresh();
}

// Checks the draft once more and stays open on an error. result_ is set nowhere else, so it
// remains empty after cancel() or reject().
void FoamOutlineEditor::applyShape() {
    if (activePointer_) {
        return;
    }
    error_ = draft_->error();
    if (error_) {
        refresh();
        return;
    }
    result_ = draft_->result();
    accept();
}

void FoamOutlineEditor::cancel() {
    // Calls the base class by name to bypass the override below and its question.
    QDialog::reject();
}

// An unchanged draft closes without a question, as the first test short-circuits. Returning early
// leaves the editor open.
void FoamOutlineEditor::reject() {
    // The editor speaks French only.
    const Translate french = [](const QString& fr, const QString&) { return fr; };
    if (draft_->changed() &&
        !confirmDiscardChanges(
            this, french,
            QStringLiteral("La forme de la mousse a été modifiée. Continuer sans l'appliquer ?"))) {
        return;
    }
    QDialog::reject();
}

// Held keys do not repeat undo or deletion; their repeats go to QDialog, like the keys not handled
// here, among them Escape, which leads to reject().
void FoamOutlineEditor::keyPressEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) {
        QDialog::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const int key = event->key();
    if (command && key == Qt::Key_Z) {
        // Shift turns Ctrl+Z into redo, the same as Ctrl+Y.
        history(mods & Qt::ShiftModifier);
    } else if (command && key == Qt::Key_Y) {
        history(true);
    } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        removeSelected();
    } else {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Derives the controls from the draft, selection, error and gesture, so it is called after a
// change to one of these. It leaves the view's scale and pan alone.
void FoamOutlineEditor::refresh() {
    const std::vector<QPointF> points = draft_->points();
    const bool idle = !activePointer_;
    dimension_->setEnabled(idle);
    undo_->setEnabled(idle && draft_->canUndo());
    redo_->setEnabled(idle && draft_->canRedo());
    // A polygon needs three points, so removal is offered from four.
    remove_->setEnabled(idle && selected_ && points.size() > 3);
    snapChip_->setChecked(snap_);
    const QRectF b = draft_->bounds();
    summary_->setText(QStringLiteral("%1 points · %2 × %3 mm")
                          .arg(points.size())
                          .arg(fixed1(b.width()), fixed1(b.height())));
    if (error_) {
        status_->setText(*error_);
        status_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(kErrorRed)));
    } else if (selected_ && *selected_ < static_cast<int>(points.size())) {
        const QPointF p = points[static_cast<std::size_t>(*selected_)];
        status_->setText(QStringLiteral("Point %1 · X %2 mm · Y %3 mm")
                             .arg(*selected_ + 1)
                             .arg(fixed1(p.x()), fixed1(p.y())));
        status_->setStyleSheet(QString());
    } else {
        status_->setText(QStringLiteral("Sélectionnez un point pour le modifier ou le supprimer."));
        // Clears the red that an earlier error may have left.
        status_->setStyleSheet(QString());
    }
    apply_->setEnabled(idle && !error_);
    // Schedules the repaint rather than painting now, so several refreshes in a row can share one.
    canvas_->update();
}

}  // namespace quarv
