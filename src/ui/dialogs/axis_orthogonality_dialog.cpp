/*
 * Turns eleven text fields and a sign checkbox into an M556 command for XY squareness, with a live
 * drawing of the plate. The constructor builds the fields and widgets, then runs recompute() once;
 * afterwards each edit or checkbox toggle runs it again. recompute() reads the fields, stores the
 * outcome in result_, and updates the text, the copy button and the drawing from it. The drawing
 * keeps no data: on each repaint it asks the dialog for the work area, the result and the probe
 * points.
 */
#include "ui/dialogs/axis_orthogonality_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "utils/number_format.h"

namespace quarv {

using namespace axis_orthogonality;

namespace {

QString fixed(double value, int decimals) {
    return QString::fromStdString(formatFixed(value, decimals));
}

// The plate as the machine sees it: origin bottom-left, Y up.
class PlateDrawing : public QWidget {
  public:
    // Keeps a reference to the dialog, not a copy of its values, so the dialog must outlive this
    // widget.
    explicit PlateDrawing(AxisOrthogonalityCalibrationDialog& dialog) : dialog_(dialog) {
        setFixedHeight(300);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0xF3, 0xF4, 0xF6));
        const QSizeF plate = dialog_.workAreaMm();
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // sizes. The divisions below rely on both sides being positive.
        if (!(plate.width() > 0) || !(plate.height() > 0)) {
            return;
        }
        // Fits the plate by width first, then by height if that is too tall, leaving 14 pixels
        // free on each side. In a widget 800 x 300, a 300 x 200 plate has r = 1.5: a = 772 gives b
        // = 515, over the 272 available, so b becomes 272 and a 408.
        const double r = plate.width() / plate.height();
        double a = width() - 28, b = a / r;
        if (b > height() - 28) {
            b = height() - 28;
            a = r * b;
        }
        const QRectF area((width() - a) / 2, (height() - b) / 2, a, b);
        painter.setPen(QPen(QColor(0x9C, 0xA3, 0xAF), 1.2));
        painter.setBrush(Qt::white);
        painter.drawRect(area);
        // Maps machine millimetres to pixels, measuring Y up from the bottom edge because widget Y
        // grows downwards. With a 300 x 200 plate drawn 408 x 272, the point (150, 50) lands 204
        // right of the left edge and 68 above the bottom. Coordinates beyond the plate are
        // clamped, so such a point sits on the border.
        const auto map = [&](QPointF mm) {
            return QPointF(area.left() + std::clamp(mm.x() / plate.width(), 0.0, 1.0) * a,
                           area.bottom() - std::clamp(mm.y() / plate.height(), 0.0, 1.0) * b);
        };
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        // The bracket and its corner need a complete result, while the probe points further down
        // are drawn without one.
        if (const auto& result = dialog_.result()) {
            QPolygonF outline;
            for (const QPointF& corner : result->bracketPolygonMm()) {
                outline << map(corner);
            }
            QColor fill(0x14, 0xB8, 0xA6);
            fill.setAlphaF(0.3);
            painter.setBrush(fill);
            painter.setPen(QPen(QColor(0x0F, 0x76, 0x6E), 2));
            painter.drawPolygon(outline);
            const QPointF c = map(result->cornerMm);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x11, 0x18, 0x27));
            painter.drawEllipse(c, 4.2, 4.2);
            painter.setPen(QColor(0x11, 0x18, 0x27));
            // drawText takes the baseline, not the top of the text. The 11 matches the font's
            // pixel size, so the net offset puts the label 6 pixels right of the dot with its
            // baseline 3 above the centre.
            painter.drawText(c + QPointF(6, -14) + QPointF(0, 11), QStringLiteral("C"));
        }
        // Read from the fields at paint time, so a point shows up as soon as both its coordinates
        // are readable, even while other fields are not.
        const auto points = dialog_.probePoints();
        for (int i = 0; i < 4; ++i) {
            if (!points[std::size_t(i)]) {
                continue;
            }
            // Teal marks the X side pair P1 and P2, blue the Y side pair P3 and P4.
            const QColor color = i < 2 ? QColor(0x0F, 0x76, 0x6E) : QColor(0x25, 0x63, 0xEB);
            const QPointF at = map(*points[std::size_t(i)]);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(at, 4.6, 4.6);
            QColor ring = color;
            ring.setAlphaF(0.35);
            painter.setPen(QPen(ring, 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at, 7.6, 7.6);
            painter.setPen(color);
            painter.drawText(at + QPointF(6, -14) + QPointF(0, 11),
                             QStringLiteral("P%1").arg(i + 1));
        }
        // Captions come last so that the bracket and the points cannot cover them.
        painter.setPen(QColor(0x37, 0x41, 0x51));
        painter.drawText(area.topLeft() + QPointF(8, 8 + 11),
                         dialog_.tr(QStringLiteral("Plateau"), QStringLiteral("Plate")) +
                             QStringLiteral(": %1 x %2 mm")
                                 .arg(fixed(plate.width(), 0), fixed(plate.height(), 0)));
        painter.drawText(area.topLeft() + QPointF(8, 24 + 11),
                         dialog_.tr(QStringLiteral("Origine machine: bas-gauche"),
                                    QStringLiteral("Machine origin: bottom-left")));
    }

  private:
    AxisOrthogonalityCalibrationDialog& dialog_;
};

}  // namespace

AxisOrthogonalityCalibrationDialog::AxisOrthogonalityCalibrationDialog(
    Translate tr, QSizeF workAreaMm, std::function<void(const QString&)> showSnack, QWidget* parent)
    : QDialog(parent),
      tr_(std::move(tr)),
      workAreaMm_(workAreaMm),
      showSnack_(std::move(showSnack)) {
    // Inside this constructor a bare `tr` names the parameter, which has already been moved from.
    // `this->tr` reaches the member function that uses tr_.
    setWindowTitle(this->tr(QStringLiteral("Calibration orthogonalite XY (Duet M556)"),
                            QStringLiteral("XY orthogonality calibration (Duet M556)")));
    // The order must match the indexes used below and in recompute(): four X, Y pairs, then S,
    // then the two side lengths. The defaults put P1 and P2 on the horizontal line y = 40 and P3
    // and P4 on the vertical line x = 40, two perpendicular sides.
    const char* initial[] = {"40", "40", "180", "40", "40", "40", "40", "180", "100", "160", "160"};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i] = new QLineEdit(QString::fromLatin1(initial[i]));
        fields_[i]->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Connected after the initial text is set, so filling in the defaults does not trigger
        // recompute().
        connect(fields_[i], &QLineEdit::textChanged, this, [this] { recompute(); });
    }
    // Wraps a field with its label and optional unit. Adding the field to the layout gives it the
    // box as parent, which is how the parentless edits made above get an owner. A width of 0
    // leaves the box free to size itself.
    auto numberField = [](QLineEdit* edit, const QString& label, const QString& unit, int width) {
        auto* box = new QWidget;
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(label));
        layout->addWidget(edit);
        if (!unit.isEmpty()) {
            layout->addWidget(new QLabel(unit));
        }
        if (width > 0) {
            box->setFixedWidth(width);
        }
        return box;
    };

    auto* content = new QWidget;
    content->setFixedWidth(860);
    auto* column = new QVBoxLayout(content);
    for (const auto& [fr, en] :
         {std::pair{"Piece de reference: equerre. Renseigner les points palpes en mm machine.",
                    "Reference part: square bracket. Enter probed points in machine mm."},
          std::pair{"P1/P2 = palpage du cote X, P3/P4 = palpage du cote Y.",
                    "P1/P2 = probing on X side, P3/P4 = probing on Y side."},
          std::pair{"La representation de l'equerre reste toujours a 90 deg (piece de reference).",
                    "The bracket drawing is always kept at 90 deg (reference part)."}}) {
        auto* line = new QLabel(this->tr(QString::fromUtf8(fr), QString::fromUtf8(en)));
        line->setStyleSheet(QStringLiteral("font-size: 11px;"));
        column->addWidget(line);
    }
    auto* legs = new QHBoxLayout;
    legs->addWidget(
        numberField(fields_[9], this->tr("Longueur cote X", "X side length"), "mm", 220));
    legs->addWidget(
        numberField(fields_[10], this->tr("Longueur cote Y", "Y side length"), "mm", 220));
    legs->addWidget(new QLabel(this->tr("Epaisseur: 20 mm", "Thickness: 20 mm")));
    legs->addWidget(
        new QLabel(this->tr("Hauteur: ", "Height: ") + fixed(kBracketHeightMm, 0) + " mm"));
    legs->addStretch();
    column->addLayout(legs);
    auto* pointsRow = new QHBoxLayout;
    const std::pair<const char*, const char*> titles[] = {{"P1 (cote X)", "P1 (X side)"},
                                                          {"P2 (cote X)", "P2 (X side)"},
                                                          {"P3 (cote Y)", "P3 (Y side)"},
                                                          {"P4 (cote Y)", "P4 (Y side)"}};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QWidget;
        // The name limits the style sheet to this box. Without the selector, the border and
        // background would also apply to the labels and edits inside it.
        box->setObjectName(QStringLiteral("pointBox"));
        box->setStyleSheet(QStringLiteral(
            "#pointBox { background: white; border: 1px solid #D1D5DB; border-radius: 8px; }"));
        box->setFixedWidth(188);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(new QLabel(this->tr(titles[i].first, titles[i].second)));
        // Point i owns fields 2i and 2i + 1, so P3 (i = 2) shows fields 4 and 5. probePoints()
        // uses the same pairing.
        layout->addWidget(numberField(fields_[std::size_t(2 * i)], "X", {}, 0));
        layout->addWidget(numberField(fields_[std::size_t(2 * i + 1)], "Y", {}, 0));
        pointsRow->addWidget(box);
    }
    pointsRow->addStretch();
    column->addLayout(pointsRow);
    auto* referenceRow = new QHBoxLayout;
    referenceRow->addWidget(
        numberField(fields_[8], this->tr("S de reference", "Reference S"), "mm", 240));
    invert_ = new QCheckBox(this->tr("Inverser le signe de correction", "Invert correction sign"));
    connect(invert_, &QCheckBox::toggled, this, [this] { recompute(); });
    referenceRow->addWidget(invert_);
    referenceRow->addStretch();
    column->addLayout(referenceRow);
    drawing_ = new PlateDrawing(*this);
    column->addWidget(drawing_);
    resultText_ = new QLabel;
    resultText_->setTextFormat(Qt::RichText);
    resultText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultText_->setWordWrap(true);
    column->addWidget(resultText_);

    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* root = new QVBoxLayout(this);
    root->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* close = new QPushButton(this->tr("Fermer", "Close"));
    close->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, so pressing Enter in a
    // number field could close the dialog. The copy button is set the same way for the same
    // reason.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    copy_ = new QPushButton(this->tr("Copier la commande", "Copy command"));
    copy_->setAutoDefault(false);
    connect(copy_, &QPushButton::clicked, this, [this] {
        // recompute() disables the button when there is no result; this check also keeps the
        // dereference below valid if the handler runs anyway.
        if (!result_) {
            return;
        }
        const QString command = result_->m556Command();
        QApplication::clipboard()->setText(command);
        // The callback is optional and empty by default, and calling an empty std::function
        // throws.
        if (showSnack_) {
            showSnack_(this->tr("Commande copiee: ", "Command copied: ") + command);
        }
    });
    actions->addWidget(close);
    actions->addWidget(copy_);
    root->addLayout(actions);
    resize(900, 760);
    // Must come last: it writes to the result text, the copy button and the drawing, which all
    // have to exist by now.
    recompute();
}

// A point is filled only when both of its fields can be read. With an X of 40 and an unreadable Y,
// the whole point stays empty.
std::array<std::optional<QPointF>, 4> AxisOrthogonalityCalibrationDialog::probePoints() const {
    std::array<std::optional<QPointF>, 4> points;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto x = readDouble(fields_[2 * i]->text());
        const auto y = readDouble(fields_[2 * i + 1]->text());
        if (x && y) {
            points[i] = QPointF(*x, *y);
        }
    }
    return points;
}

void AxisOrthogonalityCalibrationDialog::recompute() {
    if (!invert_) {
        return;  // still being built
    }
    // Cleared first, so that a form which has become incomplete leaves no earlier command to copy
    // and no earlier bracket on the plate.
    result_.reset();
    const auto points = probePoints();
    const auto s = readDouble(fields_[8]->text());
    const auto lx = readDouble(fields_[9]->text());
    const auto ly = readDouble(fields_[10]->text());
    // All seven inputs are required; a single unreadable field means no calculation at all.
    if (points[0] && points[1] && points[2] && points[3] && s && lx && ly) {
        result_ = compute(Inputs{*points[0], *points[1], *points[2], *points[3], *s, *lx, *ly,
                                 invert_->isChecked()});
    }
    copy_->setEnabled(result_.has_value());
    if (!result_) {
        resultText_->setStyleSheet(QStringLiteral("font-size: 11px;"));
        resultText_->setText(
            tr("Entrer des valeurs valides pour calculer M556 et orienter la "
               "representation.",
               "Enter valid values to compute M556 and orient the representation."));
    } else {
        const auto& r = *result_;
        // The nine-argument form of arg() fills every placeholder in one pass, so a percent sign
        // inside an inserted text is not taken for another placeholder.
        QString html =
            QStringLiteral(
                "<b>%1</b><br>%2: %3 deg<br>%4: %5 deg<br>%6: %7 "
                "mm<br><b>%8</b><br><small>%9</small>")
                .arg(tr("Resultat", "Result"), tr("Angle mesure", "Measured angle"),
                     fixed(r.measuredAngleDeg, 4), tr("Erreur d angle", "Angle error"),
                     fixed(r.angleErrorDeg, 5), tr("Correction X (M556)", "X correction (M556)"),
                     fixed(r.correctionMm, 5), r.m556Command(),
                     r.angleErrorDeg >= 0
                         ? tr("Angle XY estime: obtus", "Estimated XY angle: obtuse")
                         : tr("Angle XY estime: aigu", "Estimated XY angle: acute"));
        // The limit is on the size of the error in either direction: 6 and -6 degrees both warn,
        // exactly 5 does not. The warning is only added text; the command can still be copied.
        if (std::abs(r.angleErrorDeg) > 5) {
            html += QStringLiteral("<br><span style=\"color:#B45309; font-weight:600\">%1</span>")
                        .arg(tr("Attention: correction importante. Verifier les mesures.",
                                "Warning: large correction. Re-check probing values."));
        }
        resultText_->setStyleSheet(QStringLiteral(
            "background: #ECFDF5; border: 1px solid #10B981; border-radius: 8px; padding: 8px;"));
        resultText_->setText(html);
    }
    // Repaints even without a result, since the probe points may have moved or vanished with the
    // edit.
    if (drawing_) {
        drawing_->update();
    }
}

}  // namespace quarv
