/*
 * Lets the user resize or straighten one segment at a time on a working copy of an outline, and
 * draws that copy. The painter maps millimetres to pixels in screenPoints(), which drawing and hit
 * testing share, so a click lands on what is seen as long as both get the same size. Edits go
 * through change() or history(), which replace points and then call sync(); choosing a segment
 * ends there too. sync() rewrites the length field, validates, notifies the caller and finishes
 * with refresh(), which brings the widgets in line. The result stays empty until apply() succeeds.
 */
#include "ui/dialogs/segment_dimension_dialog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "foam/foam_stock.h"
#include "ui/material_icon.h"
#include "ui/theme.h"
#include "utils/format_error.h"
#include "utils/number_format.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

constexpr QRgb kCanvasBackground = 0xFFF0F3F2;
constexpr QRgb kBlueGrey = 0xFF607D8B;
constexpr QRgb kErrorRed = 0xFFDC2626;
// Distance from the middle of the selected segment to the centre of its length label.
constexpr double kLabelOffsetPx = 23;

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

QString fixed3(double value) {
    return QString::fromStdString(formatFixed(value, 3));
}

// A 13 px label on the canvas colour, centred on `centre`.
void drawLabel(QPainter& painter, QPointF centre, const QString& text, const QColor& color) {
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
    // Hides the lines under the text, so a label stays readable across the outline.
    painter.fillRect(box, QColor::fromRgba(kCanvasBackground));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, text);
}

// Holds no drawing state: it asks the dialog for a fresh painter at each paint and each click, so
// update() is enough to show a change. A click that hits no segment leaves the selection as it is.
class DrawingArea : public QWidget {
  public:
    explicit DrawingArea(SegmentDimensionDialog* dialog) : QWidget(dialog), dialog_(dialog) {
        setMinimumSize(320, 240);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        dialog_->painter().paint(p, size());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (const std::optional<int> hit =
                dialog_->painter().hitSegment(event->position(), size())) {
            dialog_->selectSegment(*hit);
        }
    }

  private:
    SegmentDimensionDialog* dialog_;
};

}  // namespace

// Fits the outline's bounds into the canvas, centred, with 50 px free at left and right and 40 px
// above and below. One scale serves both axes, so angles are kept: a 200 x 100 mm outline in 900 x
// 640 px gets min(800 / 200, 560 / 100) = 4 px per mm.
std::vector<QPointF> SegmentDimensionPainter::screenPoints(QSizeF size) const {
    if (points.empty()) {
        return {};
    }
    const QRectF b = FoamStock::boundsOf(points);
    // The floors of 1 keep the scale finite and positive: a flat outline has a zero width or
    // height, and a canvas can be smaller than its margins.
    const double s = std::min(std::max(size.width() - 100, 1.0) / std::max(b.width(), 1.0),
                              std::max(size.height() - 80, 1.0) / std::max(b.height(), 1.0));
    const QPointF centre(size.width() / 2, size.height() / 2);
    std::vector<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points) {
        out.push_back((p - b.center()) * s + centre);
    }
    return out;
}

std::optional<int> SegmentDimensionPainter::hitSegment(QPointF position, QSizeF size) const {
    const std::vector<QPointF> screen = screenPoints(size);
    const int n = static_cast<int>(screen.size());
    std::optional<int> best;
    double bestDistance = kHitDistancePx;
    for (int i = 0; i < n; ++i) {
        const QPointF a = screen[static_cast<std::size_t>(i)];
        // The modulo joins the last point back to the first, so segment i runs from point i to its
        // successor and there are as many segments as points.
        const QPointF c = screen[static_cast<std::size_t>((i + 1) % n)];
        const QPointF ac = c - a;
        const double squared = ac.x() * ac.x() + ac.y() * ac.y();
        double t = 0;
        // Two points that coincide on screen leave t at 0, which measures to the point itself
        // instead of dividing by zero.
        if (squared >= 1e-9) {
            const QPointF ap = position - a;
            // The clamp keeps the nearest spot within the segment. For a segment from (0, 0) to
            // (100, 0) and a click at (130, 5), t goes from 1.3 to 1 and the distance is about
            // 30.4 px, a miss; the endless line would be just 5 px away.
            t = std::clamp((ap.x() * ac.x() + ap.y() * ac.y()) / squared, 0.0, 1.0);
        }
        const double d = length(position - (a + t * ac));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void SegmentDimensionPainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(kCanvasBackground));
    const std::vector<QPointF> screen = screenPoints(size);
    const int n = static_cast<int>(screen.size());
    if (n == 0) {
        painter.restore();
        return;
    }
    QPolygonF polygon;
    for (const QPointF& p : screen) {
        polygon << p;
    }
    QColor wash = accent;
    wash.setAlphaF(0.08f);
    QPainterPath outline;
    outline.addPolygon(polygon);
    outline.closeSubpath();
    painter.fillPath(outline, wash);
    painter.setPen(QPen(QColor::fromRgba(kBlueGrey), 2));
    painter.drawPath(outline);

    // The members are public and may hold any index, so it is brought into range before it is used
    // on the points.
    const int start = std::clamp(selected, 0, n - 1);
    const int end = (start + 1) % n;
    const QPointF a = screen[static_cast<std::size_t>(start)];
    const QPointF b = screen[static_cast<std::size_t>(end)];
    painter.setPen(QPen(accent, 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, b);

    const QColor ink(0, 0, 0, 222);
    for (int i = 0; i < n; ++i) {
        const QPointF p = screen[static_cast<std::size_t>(i)];
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        const double radius = i == start ? 6 : 4;
        painter.drawEllipse(p, radius, radius);
        if (n <= kNumberedPointsMax || i == start || i == end) {
            drawLabel(painter, p + QPointF(12, -14), QString::number(i + 1), ink);
        }
    }

    // Measured on the millimetre points, as the screen ones are scaled.
    const double mm =
        length(points[static_cast<std::size_t>(end)] - points[static_cast<std::size_t>(start)]);
    const QPointF d = b - a;
    const double l = length(d);
    // Unit vector at a right angle to the segment. A segment drawn to the right gives (0, -1), so
    // the label sits above it; one drawn to the left gives (0, 1), below. On an outline running
    // clockwise on screen this is the outer side. A segment without length has no direction and
    // takes "up".
    const QPointF normal = l < 1e-9 ? QPointF(0, -1) : QPointF(d.y(), -d.x()) / l;
    drawLabel(painter, (a + b) / 2 + normal * kLabelOffsetPx, fixed3(mm) + QStringLiteral(" mm"),
              accent);
    painter.restore();
}

// The initialisers run in the order the class declares its members: input_ must copy the list
// before points_ moves it away. Declared the other way round, input_ would be empty and changed()
// would read past its end.
SegmentDimensionDialog::SegmentDimensionDialog(std::vector<QPointF> points, bool closed,
                                               int initialSegment, Validator validator,
                                               std::function<void(bool)> onChanged, QWidget* parent)
    : QDialog(parent),
      input_(points),
      closed_(closed),
      validator_(std::move(validator)),
      onChanged_(std::move(onChanged)),
      points_(std::move(points)) {
    setModal(true);
    setWindowTitle(QStringLiteral("Dimensionner un segment"));
    setMaximumSize(1000, 720);
    resize(900, 640);
    const int n = static_cast<int>(points_.size());
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs bounds in
    // order.
    selected_ = std::clamp(initialSegment, 0, std::max(n - 1, 0));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(QStringLiteral("Dimensionner un segment"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    root->addWidget(title);
    auto* hint = new QLabel(QStringLiteral("Cliquez sur un segment ou choisissez son numéro. Le "
                                           "point de départ reste fixe ; le point d’arrivée se "
                                           "déplace."),
                            this);
    hint->setWordWrap(true);
    root->addWidget(hint);
    drawing_ = new DrawingArea(this);
    root->addWidget(drawing_, 1);

    auto* controls = new QHBoxLayout();
    controls->addWidget(new QLabel(QStringLiteral("Segment"), this));
    segment_ = new QComboBox(this);
    for (int i = 0; i < n; ++i) {
        // Numbers shown start at 1 and wrap: with four points the last entry reads "4 · Point 4 →
        // 1".
        segment_->addItem(
            QStringLiteral("%1 · Point %2 → %3").arg(i + 1).arg(i + 1).arg((i + 1) % n + 1));
    }
    // activated comes from the user's choice alone, not from refresh() setting the index.
    connect(segment_, &QComboBox::activated, this, [this](int index) { selectSegment(index); });
    controls->addWidget(segment_);
    controls->addWidget(new QLabel(QStringLiteral("Longueur (mm)"), this));
    length_ = new QLineEdit(this);
    length_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited is not sent for setText(), so sync() can fill the field without marking it as
    // edited.
    connect(length_, &QLineEdit::textEdited, this, [this] {
        edited_ = true;
        refresh();
    });
    connect(length_, &QLineEdit::returnPressed, this,
            [this] { change(SegmentDirection::current); });
    controls->addWidget(length_);
    setLength_ = new QPushButton(QStringLiteral("Définir la longueur"), this);
    // A QDialog makes its push buttons auto-default, and Enter in the length field would then also
    // click one of them. They are all switched off, leaving Enter to returnPressed.
    setLength_->setAutoDefault(false);
    connect(setLength_, &QPushButton::clicked, this, [this] { change(SegmentDirection::current); });
    controls->addWidget(setLength_);
    horizontal_ = new QPushButton(QStringLiteral("Horizontal"), this);
    horizontal_->setAutoDefault(false);
    connect(horizontal_, &QPushButton::clicked, this,
            [this] { change(SegmentDirection::horizontal); });
    controls->addWidget(horizontal_);
    vertical_ = new QPushButton(QStringLiteral("Vertical"), this);
    vertical_->setAutoDefault(false);
    connect(vertical_, &QPushButton::clicked, this, [this] { change(SegmentDirection::vertical); });
    controls->addWidget(vertical_);
    controls->addStretch(1);
    root->addLayout(controls);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    root->addWidget(status_);

    auto* bottom = new QHBoxLayout();
    undo_ = new QToolButton(this);
    undo_->setIcon(materialIcon(QStringLiteral("undo")));
    undo_->setToolTip(QStringLiteral("Annuler le réglage"));
    connect(undo_, &QToolButton::clicked, this, [this] { history(false); });
    bottom->addWidget(undo_);
    redo_ = new QToolButton(this);
    redo_->setIcon(materialIcon(QStringLiteral("redo")));
    redo_->setToolTip(QStringLiteral("Rétablir le réglage"));
    connect(redo_, &QToolButton::clicked, this, [this] { history(true); });
    bottom->addWidget(redo_);
    bottom->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Annuler"), this);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel_);
    apply_ = new QPushButton(QStringLiteral("Appliquer au contour"), this);
    apply_->setAutoDefault(false);
    apply_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px;"
                       " padding: 8px 16px; font-weight: 600; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(theme::css(theme::kAccent), theme::css(theme::kAccentDisabled)));
    connect(apply_, &QPushButton::clicked, this, &SegmentDimensionDialog::apply);
    bottom->addWidget(apply_);
    root->addLayout(bottom);

    // Comes last because it writes to the widgets made above. It also runs the validator and
    // onChanged_ once before the dialog is shown.
    sync();
}

SegmentDimensionPainter SegmentDimensionDialog::painter() const {
    return SegmentDimensionPainter{points_, closed_, selected_, QColor::fromRgba(theme::kAccent)};
}

// Compares with the points first given, not with the undo history, so undoing back to the start
// counts as unchanged. Indexing both lists together holds because edits move points and do not add
// or remove them.
bool SegmentDimensionDialog::changed() const {
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (length(points_[i] - input_[i]) > kUnmovedPointMm) {
            return true;
        }
    }
    return false;
}

void SegmentDimensionDialog::sync() {
    // Text typed but not yet set is dropped here: the field is about to show the real length
    // again.
    edited_ = false;
    if (!points_.empty()) {
        length_->setText(fixed3(length(points_[static_cast<std::size_t>(next())] -
                                       points_[static_cast<std::size_t>(selected_)])));
    }
    // Replaces an earlier message too, such as the one for an unreadable length.
    error_ = validator_ ? validator_(points_) : std::nullopt;
    if (onChanged_) {
        onChanged_(changed());
    }
    refresh();
}

void SegmentDimensionDialog::selectSegment(int index) {
    if (index < 0 || index >= static_cast<int>(points_.size())) {
        return;
    }
    selected_ = index;
    sync();
}

// Moves the end of the selected segment. A failure leaves the points, the typed text and the
// edited mark alone and shows its message, so the user can correct the entry.
void SegmentDimensionDialog::change(SegmentDirection direction) {
    if (points_.size() < 2) {
        return;
    }
    std::optional<double> typed;
    // For horizontal and vertical the field counts only if the user typed in it. Otherwise typed
    // stays empty, so the display rounded to three decimals is not taken for a wanted length.
    if (direction == SegmentDirection::current || edited_) {
        QString text = length_->text().trimmed();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok) {
            error_ = QStringLiteral("Saisissez une longueur en millimètres.");
            refresh();
            return;
        }
        typed = value;
    }
    const QPointF start = points_[static_cast<std::size_t>(selected_)];
    QPointF& end = points_[static_cast<std::size_t>(next())];
    QPointF moved;
    try {
        moved = dimensionSegment(start, end, direction, typed);
    } catch (const FormatError& error) {
        error_ = error.message();
        refresh();
        return;
    }
    // A move too small to matter adds no undo step and keeps the redo list.
    if (length(moved - end) >= kUnmovedPointMm) {
        // The old list must be stored before the assignment below, as end refers into points_.
        undoStack_.push_back(points_);
        redoStack_.clear();
        end = moved;
    }
    sync();
}

// Undo and redo are the same step with the stacks swapped: the current list goes onto one and the
// newest of the other takes its place. The selected index is not part of the history and stays.
void SegmentDimensionDialog::history(bool redo) {
    std::vector<std::vector<QPointF>>& from = redo ? redoStack_ : undoStack_;
    std::vector<std::vector<QPointF>>& to = redo ? undoStack_ : redoStack_;
    if (from.empty()) {
        return;
    }
    to.push_back(points_);
    points_ = std::move(from.back());
    from.pop_back();
    sync();
}

void SegmentDimensionDialog::apply() {
    // A length still waiting in the field is set first. If it is refused, by parsing, by
    // dimensionSegment() or by the validator, error_ is set and the dialog stays open.
    if (edited_) {
        change(SegmentDirection::current);
    }
    if (error_) {
        return;
    }
    if (changed()) {
        result_ = points_;
    }
    accept();
}

void SegmentDimensionDialog::refresh() {
    {
        // Keeps the combo box from announcing an index that came from the dialog itself.
        const QSignalBlocker block(segment_);
        segment_->setCurrentIndex(selected_);
    }
    if (error_) {
        status_->setText(*error_);
        status_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(kErrorRed)));
    } else {
        status_->setText(QStringLiteral("Horizontal / Vertical conserve la longueur du segment."));
        status_->setStyleSheet(QStringLiteral("color: #4B5563;"));
    }
    undo_->setEnabled(!undoStack_.empty());
    redo_->setEnabled(!redoStack_.empty());
    // With an error showing, an edited field still enables the button, since the new length may
    // cure it; apply() checks the outcome before closing.
    apply_->setEnabled(!error_ || edited_);
    drawing_->update();
}

}  // namespace quarv
