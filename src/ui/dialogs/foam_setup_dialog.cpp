#include "ui/dialogs/foam_setup_dialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "ui/material_icon.h"
#include "ui/theme.h"
#include "utils/format_error.h"
#include "utils/json_text.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

constexpr QRgb kPreviewBackground = 0xFFF0F3F5;
constexpr QRgb kGridLine = 0xFFD9E0E5;
constexpr QRgb kErrorRed = 0xFFDC2626;
constexpr QSizeF kDefaultSizeMm(420, 650);
// From this body width on, the form and the preview stand side by side.
constexpr int kWideBodyWidth = 720;

QString realText(double value) {
    return QString::fromStdString(formatJsonReal(value));
}

QString fixed3(double value) {
    return QString::fromStdString(formatFixed(value, 3));
}

// The relative luminance of an sRGB colour, 0 (black) .. 1 (white).
double luminance(QRgb color) {
    auto channel = [](int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(color)) + 0.7152 * channel(qGreen(color)) +
           0.0722 * channel(qBlue(color));
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 600; color: #374151;"));
    return label;
}

QLabel* messageLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(theme::css(kErrorRed)));
    label->hide();
    return label;
}

// The preview area: paints through FoamPreviewPainter and hands clicks on.
class PreviewArea : public QWidget {
  public:
    PreviewArea(QWidget* parent, std::function<FoamPreviewPainter()> painter,
                std::function<void(QPointF)> onClick)
        : QWidget(parent), painter_(std::move(painter)), onClick_(std::move(onClick)) {
        setMinimumSize(160, 160);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        painter_().paint(p, size());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            onClick_(event->position());
        }
    }

  private:
    std::function<FoamPreviewPainter()> painter_;
    std::function<void(QPointF)> onClick_;
};

// "Choisir le contour extérieur": one row per outline with its thumbnail.
std::optional<int> chooseContourDialog(QWidget* parent,
                                       const std::vector<FoamImportedContour>& contours) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Choisir le contour extérieur"));
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(caption(QStringLiteral("Choisir le contour extérieur"), &dialog));
    auto* list = new QListWidget(&dialog);
    list->setIconSize(QSize(48, 48));
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const FoamImportedContour& c = contours[i];
        QPixmap thumb(48, 48);
        thumb.fill(Qt::transparent);
        {
            QPainter p(&thumb);
            FoamPreviewPainter{FoamStockShape::path, FoamStock::normalize(c.points),
                               c.bounds.size(), false}
                .paint(p, QSizeF(48, 48));
        }
        auto* item = new QListWidgetItem(
            QIcon(thumb), QStringLiteral("%1. %2\n%3 × %4 mm")
                              .arg(i + 1)
                              .arg(c.name, QString::fromStdString(formatFixed(c.bounds.width(), 1)),
                                   QString::fromStdString(formatFixed(c.bounds.height(), 1))));
        list->addItem(item);
    }
    layout->addWidget(list);
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), &dialog);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemClicked, &dialog, [&](QListWidgetItem* item) {
        dialog.done(QDialog::Accepted + 1 + list->row(item));
    });
    const int code = dialog.exec();
    if (code <= QDialog::Accepted) {
        return std::nullopt;
    }
    return code - QDialog::Accepted - 1;
}

}  // namespace

QRectF FoamPreviewPainter::frameFor(QSizeF area, QSizeF stockSizeMm) {
    const double w = area.width();
    const double h = area.height();
    const double margin = std::min(std::min(w, h) / 8, 24.0);
    const double k = std::min((w - 2 * margin) / stockSizeMm.width(),
                              (h - 2 * margin - 12) / stockSizeMm.height());
    const QSizeF frame = stockSizeMm * k;
    const QPointF centre(w / 2, h / 2 - 6);
    return QRectF(centre - QPointF(frame.width() / 2, frame.height() / 2), frame);
}

void FoamPreviewPainter::paint(QPainter& painter, QSizeF area) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(QPointF(0, 0), area), 12, 12);
    painter.fillPath(background, QColor::fromRgba(kPreviewBackground));

    const QRectF frame = frameFor(area, stockSizeMm);
    if (editing) {
        painter.fillRect(frame, Qt::white);
        painter.setPen(QPen(QColor::fromRgba(kGridLine), 1));
        for (int i = 0; i <= 10; ++i) {
            const double x = frame.left() + frame.width() * i / 10;
            const double y = frame.top() + frame.height() * i / 10;
            painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
            painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
        }
    }
    const FoamStock stock(shape, points);
    const QPainterPath outline =
        stock.outlinePath(frame.size()).toPainterPath().translated(frame.topLeft());
    if (shape != FoamStockShape::path || points.size() >= 3) {
        painter.fillPath(outline, Qt::white);
    }
    painter.setPen(QPen(QColor::fromRgba(theme::kAccent), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    if (editing) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(theme::kAccent));
        for (const QPointF& p : points) {
            painter.drawEllipse(
                frame.topLeft() + QPointF(p.x() * frame.width(), p.y() * frame.height()), 4, 4);
        }
    }
    painter.restore();
}

const std::vector<QRgb>& FoamSetupDialog::swatches() {
    static const std::vector<QRgb> colors{0xFF080808, 0xFFB01820, 0xFF2563EB,
                                          0xFF169B82, 0xFFFFCB3D, 0xFFE5E7EB};
    return colors;
}

std::optional<double> FoamSetupDialog::readNumber(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<QRgb> FoamSetupDialog::readColor(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch()) {
        return std::nullopt;
    }
    return 0xFF000000u | t.mid(1).toUInt(nullptr, 16);
}

QString FoamSetupDialog::colorCode(QRgb color) {
    return QStringLiteral("#%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<QPointF> FoamSetupDialog::framePoint(QRectF frame, QPointF click) {
    if (!(frame.left() <= click.x() && click.x() < frame.right() && frame.top() <= click.y() &&
          click.y() < frame.bottom())) {
        return std::nullopt;
    }
    auto snap = [](double fraction) { return std::round(fraction * 100) / 100; };
    return QPointF(snap((click.x() - frame.left()) / frame.width()),
                   snap((click.y() - frame.top()) / frame.height()));
}

FoamSetupDialog::FoamSetupDialog(const std::optional<FoamSetupResult>& initialFoam,
                                 FilePicker pickFile, QWidget* parent)
    : QDialog(parent), pickFile_(std::move(pickFile)) {
    chooseContour_ = [this](const std::vector<FoamImportedContour>& contours) {
        return chooseContourDialog(this, contours);
    };
    setModal(true);
    setMaximumSize(1040, 640);
    resize(1040, 640);
    setWindowTitle(initialFoam ? QStringLiteral("Modifier ma mousse")
                               : QStringLiteral("Créer ma mousse"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 16);
    root->setSpacing(12);

    // Head.
    auto* head = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(
        materialIcon(QStringLiteral("layers"), QColor::fromRgba(theme::kAccent)).pixmap(28, 28));
    head->addWidget(icon);
    auto* titles = new QVBoxLayout();
    title_ = new QLabel(windowTitle(), this);
    title_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    titles->addWidget(title_);
    titles->addWidget(
        new QLabel(QStringLiteral("Choisissez son contour, son épaisseur et ses couleurs."), this));
    head->addLayout(titles, 1);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setIcon(materialIcon(QStringLiteral("close")));
    close->setToolTip(QStringLiteral("Fermer"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close, 0, Qt::AlignTop);
    root->addLayout(head);

    // Body.
    body_ = new QBoxLayout(QBoxLayout::LeftToRight);
    formScroll_ = new QScrollArea(this);
    formScroll_->setWidgetResizable(true);
    formScroll_->setFrameShape(QFrame::NoFrame);
    formScroll_->setWidget(buildForm());
    body_->addWidget(formScroll_);
    previewColumn_ = buildPreviewColumn();
    body_->addWidget(previewColumn_, 1);
    root->addLayout(body_, 1);

    errorLabel_ = new QLabel(this);
    errorLabel_->setWordWrap(true);
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(kErrorRed)));
    root->addWidget(errorLabel_);

    // Foot.
    auto* foot = new QHBoxLayout();
    foot->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Annuler"), this);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    foot->addWidget(cancel_);
    confirm_ = new QPushButton(initialFoam ? QStringLiteral("Appliquer les modifications")
                                           : QStringLiteral("Créer la mousse"),
                               this);
    confirm_->setIcon(materialIcon(QStringLiteral("arrow_forward"), Qt::white));
    confirm_->setDefault(true);
    confirm_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px;"
                       " padding: 8px 16px; font-weight: 600; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(theme::css(theme::kAccent), theme::css(theme::kAccentDisabled)));
    connect(confirm_, &QPushButton::clicked, this, &FoamSetupDialog::confirm);
    foot->addWidget(confirm_);
    root->addLayout(foot);

    if (initialFoam) {
        shape_ = initialFoam->stock.shape();
        points_ = initialFoam->stock.points();
        width_->setText(realText(initialFoam->sizeMm.width()));
        height_->setText(realText(initialFoam->sizeMm.height()));
        thickness_->setText(realText(initialFoam->thicknessMm));
        topColor_->setText(colorCode(initialFoam->stock.topColor()));
        coreColor_->setText(colorCode(initialFoam->stock.coreColor()));
    } else {
        width_->setText(QStringLiteral("420"));
        height_->setText(QStringLiteral("650"));
        thickness_->setText(QStringLiteral("18"));
        topColor_->setText(QStringLiteral("#080808"));
        coreColor_->setText(QStringLiteral("#B01820"));
    }
    for (QLineEdit* field : {width_, height_, thickness_, topColor_, coreColor_}) {
        connect(field, &QLineEdit::textEdited, this, [this] { refresh(); });
    }
    refresh();
}

QWidget* FoamSetupDialog::buildForm() {
    auto* form = new QWidget();
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(8);

    layout->addWidget(caption(QStringLiteral("Forme de la mousse"), form));
    auto* chips = new QHBoxLayout();
    const std::pair<FoamStockShape, QString> shapes[] = {
        {FoamStockShape::rectangle, QStringLiteral("Rectangle")},
        {FoamStockShape::round, QStringLiteral("Ronde")},
        {FoamStockShape::path, QStringLiteral("Path")}};
    for (const auto& [shape, label] : shapes) {
        auto* chip = new QPushButton(label, form);
        chip->setCheckable(true);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid #CBD5E1; border-radius: 14px;"
                           " padding: 4px 14px; background: white; }"
                           "QPushButton:checked { background: %1; border-color: %2; }")
                .arg(theme::css(theme::kAccentWash), theme::css(theme::kAccent)));
        const FoamStockShape value = shape;
        connect(chip, &QPushButton::clicked, this, [this, value] { setShape(value); });
        chips->addWidget(chip);
        chips_.push_back(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    auto* sizes = new QHBoxLayout();
    auto* widthBox = new QWidget(form);
    auto* widthLayout = new QVBoxLayout(widthBox);
    widthLayout->setContentsMargins(0, 0, 0, 0);
    width_ = addNumberField(widthLayout, &widthCaption_, kMaxSizeMm);
    heightBox_ = new QWidget(form);
    auto* heightLayout = new QVBoxLayout(heightBox_);
    heightLayout->setContentsMargins(0, 0, 0, 0);
    height_ = addNumberField(heightLayout, &heightCaption_, kMaxSizeMm);
    heightCaption_->setText(QStringLiteral("Hauteur"));
    sizes->addWidget(widthBox);
    sizes->addWidget(heightBox_);
    layout->addLayout(sizes);
    QLabel* thicknessCaption = nullptr;
    thickness_ = addNumberField(layout, &thicknessCaption, kMaxThicknessMm);
    thicknessCaption->setText(QStringLiteral("Épaisseur"));

    topColor_ = addColorField(layout, QStringLiteral("Couleur du dessus (rendu 3D)"), true);
    coreColor_ = addColorField(layout, QStringLiteral("Couleur du cœur (rendu 3D)"), false);
    auto* hint = new QLabel(QStringLiteral("Le cœur apparaît sous les 5 premiers mm."), form);
    hint->setStyleSheet(QStringLiteral("color: #6B7280;"));
    layout->addWidget(hint);
    layout->addStretch(1);
    return form;
}

QLineEdit* FoamSetupDialog::addNumberField(QBoxLayout* layout, QLabel** label, double max) {
    QWidget* owner = layout->parentWidget();
    *label = caption(QString(), owner);
    layout->addWidget(*label);
    auto* edit = new QLineEdit(owner);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* unit = new QLabel(QStringLiteral("mm"), edit);
    unit->setStyleSheet(QStringLiteral("color: #6B7280;"));
    edit->setTextMargins(0, 0, 28, 0);
    auto* row = new QHBoxLayout(edit);
    row->setContentsMargins(0, 0, 8, 0);
    row->addStretch(1);
    row->addWidget(unit);
    layout->addWidget(edit);
    QLabel* message = messageLabel(owner);
    layout->addWidget(message);
    numberFields_.push_back(NumberField{edit, message, max});
    return edit;
}

QLineEdit* FoamSetupDialog::addColorField(QBoxLayout* layout, const QString& label, bool top) {
    QWidget* owner = layout->parentWidget();
    layout->addWidget(caption(label, owner));
    auto* row = new QHBoxLayout();
    auto* dot = new QLabel(owner);
    dot->setFixedSize(18, 18);
    row->addWidget(dot);
    colorDots_.push_back(dot);
    auto* edit = new QLineEdit(owner);
    row->addWidget(edit, 1);
    layout->addLayout(row);
    QLabel* message = messageLabel(owner);
    layout->addWidget(message);
    colorMessages_.push_back(message);

    auto* swatchRow = new QHBoxLayout();
    swatchRow->setSpacing(6);
    std::vector<QToolButton*>& buttons = top ? topSwatches_ : coreSwatches_;
    for (QRgb color : swatches()) {
        auto* swatch = new QToolButton(owner);
        swatch->setFixedSize(24, 24);
        swatch->setToolTip(label + QLatin1Char(' ') + colorCode(color));
        connect(swatch, &QToolButton::clicked, this, [this, edit, color] {
            edit->setText(colorCode(color));
            refresh();
        });
        swatchRow->addWidget(swatch);
        buttons.push_back(swatch);
    }
    swatchRow->addStretch(1);
    layout->addLayout(swatchRow);
    return edit;
}

QWidget* FoamSetupDialog::buildPreviewColumn() {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    previewTitle_ = caption(QStringLiteral("Aperçu du contour"), column);
    titleRow->addWidget(previewTitle_);
    titleRow->addStretch(1);
    import_ = new QPushButton(materialIcon(QStringLiteral("upload_file")),
                              QStringLiteral("Importer DXF/SVG"), column);
    connect(import_, &QPushButton::clicked, this, &FoamSetupDialog::importOutline);
    titleRow->addWidget(import_);
    layout->addLayout(titleRow);
    pathHint_ =
        new QLabel(QStringLiteral("Cliquez dans le cadre pour placer les points. Le contour "
                                  "se ferme automatiquement."),
                   column);
    pathHint_->setWordWrap(true);
    layout->addWidget(pathHint_);
    preview_ = new PreviewArea(
        column,
        [this] {
            return FoamPreviewPainter{shape_, points_, stockSize(), shape_ == FoamStockShape::path};
        },
        [this](QPointF position) { clickPreview(position); });
    layout->addWidget(preview_, 1);
    pointRow_ = new QWidget(column);
    auto* points = new QHBoxLayout(pointRow_);
    points->setContentsMargins(0, 0, 0, 0);
    pointCount_ = new QLabel(pointRow_);
    points->addWidget(pointCount_, 1);
    undoPoint_ = new QPushButton(QStringLiteral("Annuler le point"), pointRow_);
    connect(undoPoint_, &QPushButton::clicked, this, &FoamSetupDialog::undoPoint);
    points->addWidget(undoPoint_);
    clear_ = new QPushButton(QStringLiteral("Effacer"), pointRow_);
    connect(clear_, &QPushButton::clicked, this, &FoamSetupDialog::clearPoints);
    points->addWidget(clear_);
    layout->addWidget(pointRow_);
    return column;
}

QSizeF FoamSetupDialog::stockSize() const {
    auto side = [](const QLineEdit* field, double fallback) {
        const std::optional<double> value = readNumber(field->text());
        if (!value || std::isnan(*value)) {
            return fallback;
        }
        return std::clamp(*value, 1.0, kMaxSizeMm);
    };
    const double w = side(width_, kDefaultSizeMm.width());
    const double h =
        side(shape_ == FoamStockShape::round ? width_ : height_, kDefaultSizeMm.height());
    return QSizeF(w, h);
}

QLabel* FoamSetupDialog::fieldMessage(QLineEdit* field) const {
    for (const NumberField& f : numberFields_) {
        if (f.edit == field) {
            return f.message;
        }
    }
    if (field == topColor_) {
        return colorMessages_[0];
    }
    if (field == coreColor_) {
        return colorMessages_[1];
    }
    return nullptr;
}

QPushButton* FoamSetupDialog::chip(FoamStockShape shape) const {
    return chips_[static_cast<std::size_t>(shape)];
}

std::vector<QToolButton*> FoamSetupDialog::swatchButtons(bool top) const {
    return top ? topSwatches_ : coreSwatches_;
}

void FoamSetupDialog::setError(std::optional<QString> error) {
    error_ = std::move(error);
    refresh();
}

void FoamSetupDialog::setShape(FoamStockShape shape) {
    shape_ = shape;
    setError(std::nullopt);
}

void FoamSetupDialog::clickPreview(QPointF position) {
    if (shape_ != FoamStockShape::path || importing_) {
        return;
    }
    const QRectF frame = FoamPreviewPainter::frameFor(preview_->size(), stockSize());
    if (const std::optional<QPointF> point = framePoint(frame, position)) {
        points_.push_back(*point);
        setError(std::nullopt);
    }
}

void FoamSetupDialog::undoPoint() {
    if (!points_.empty() && !importing_) {
        points_.pop_back();
        setError(std::nullopt);
    }
}

void FoamSetupDialog::clearPoints() {
    if (!points_.empty() && !importing_) {
        points_.clear();
        setError(std::nullopt);
    }
}

void FoamSetupDialog::importOutline() {
    if (importing_ || shape_ != FoamStockShape::path) {
        return;
    }
    importing_ = true;
    setError(std::nullopt);
    const QPointer<FoamSetupDialog> self(this);
    std::optional<QString> failure;
    try {
        const std::optional<QString> path = pickFile_ ? pickFile_() : std::nullopt;
        if (path && self) {
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw FormatError(file.errorString());
            }
            const QString text = QString::fromUtf8(file.readAll());
            const bool svg = path->toLower().endsWith(QStringLiteral(".svg"));
            const std::vector<FoamImportedContour> contours = importFoamContours(text, svg);
            if (!self) {
                return;
            }
            std::optional<int> chosen;
            if (contours.empty()) {
                failure = QStringLiteral(
                    "Aucun contour fermé valide. Utilisez un contour sans croisement, avec au plus "
                    "4 096 points.");
            } else if (contours.size() == 1) {
                chosen = 0;
            } else {
                chosen = chooseContour_(contours);
            }
            if (self && chosen && *chosen >= 0 && *chosen < static_cast<int>(contours.size())) {
                const FoamImportedContour& c = contours[static_cast<std::size_t>(*chosen)];
                points_ = FoamStock::normalize(c.points);
                width_->setText(fixed3(c.bounds.width()));
                height_->setText(fixed3(c.bounds.height()));
            }
        }
    } catch (const std::exception&) {
        failure = QStringLiteral("Impossible de lire ce contour. Vérifiez le fichier DXF/SVG.");
    }
    if (!self) {
        return;
    }
    importing_ = false;
    setError(failure);
}

bool FoamSetupDialog::validateFields() {
    bool valid = true;
    for (const NumberField& f : numberFields_) {
        const bool shown = !(f.edit == height_ && shape_ == FoamStockShape::round);
        const std::optional<double> value = readNumber(f.edit->text());
        const bool ok =
            !shown || (value && std::isfinite(*value) && *value >= 1 && *value <= f.max);
        f.message->setText(QStringLiteral("Entre 1 et %1 mm").arg(static_cast<int>(f.max)));
        f.message->setVisible(!ok);
        valid = valid && ok;
    }
    const QLineEdit* colors[] = {topColor_, coreColor_};
    for (std::size_t i = 0; i < 2; ++i) {
        const bool ok = readColor(colors[i]->text()).has_value();
        colorMessages_[i]->setText(QStringLiteral("Code couleur : #RRGGBB"));
        colorMessages_[i]->setVisible(!ok);
        valid = valid && ok;
    }
    return valid;
}

void FoamSetupDialog::confirm() {
    if (importing_ || !validateFields()) {
        return;
    }
    if (shape_ == FoamStockShape::path) {
        if (const std::optional<QString> message = FoamStock::contourError(points_)) {
            setError(message);
            return;
        }
    }
    const FoamStock stock(
        shape_,
        shape_ == FoamStockShape::path ? FoamStock::normalize(points_) : std::vector<QPointF>{},
        *readColor(topColor_->text()), *readColor(coreColor_->text()));
    result_ = FoamSetupResult{stock, stockSize(), *readNumber(thickness_->text())};
    accept();
}

void FoamSetupDialog::refresh() {
    const bool path = shape_ == FoamStockShape::path;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        chips_[i]->setChecked(static_cast<std::size_t>(shape_) == i);
    }
    const bool round = shape_ == FoamStockShape::round;
    widthCaption_->setText(round ? QStringLiteral("Diamètre") : QStringLiteral("Largeur"));
    heightBox_->setVisible(!round);

    QLineEdit* colors[] = {topColor_, coreColor_};
    std::vector<QToolButton*>* swatchRows[] = {&topSwatches_, &coreSwatches_};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::optional<QRgb> color = readColor(colors[i]->text());
        colorDots_[i]->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 9px;")
                .arg(color ? theme::css(*color) : QStringLiteral("#9CA3AF")));
        for (std::size_t s = 0; s < swatches().size(); ++s) {
            const QRgb swatch = swatches()[s];
            const bool marked = color == swatch;
            QToolButton* button = (*swatchRows[i])[s];
            button->setText(marked ? QStringLiteral("✓") : QString());
            button->setStyleSheet(
                QStringLiteral("QToolButton { background: %1; border-radius: 5px; border: %2;"
                               " color: %3; font-weight: 700; }")
                    .arg(theme::css(swatch),
                         marked ? QStringLiteral("2px solid %1").arg(theme::css(theme::kAccent))
                                : QStringLiteral("1px solid rgba(0, 0, 0, 66)"),
                         luminance(swatch) > 0.45 ? QStringLiteral("black")
                                                  : QStringLiteral("white")));
        }
    }

    import_->setVisible(path);
    import_->setEnabled(!importing_);
    import_->setText(importing_ ? QStringLiteral("Lecture…") : QStringLiteral("Importer DXF/SVG"));
    pathHint_->setVisible(path);
    pointRow_->setVisible(path);
    pointCount_->setText(QString::number(points_.size()) + QStringLiteral(" points"));
    undoPoint_->setEnabled(!points_.empty() && !importing_);
    clear_->setEnabled(!points_.empty() && !importing_);
    preview_->setAccessibleName(path ? QStringLiteral("Zone de dessin du contour de la mousse")
                                     : QStringLiteral("Aperçu de la mousse"));
    preview_->update();
    errorLabel_->setText(error());
    errorLabel_->setVisible(error_.has_value());
    confirm_->setEnabled(!importing_);
}

void FoamSetupDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const bool wide = width() - 48 >= kWideBodyWidth;
    if (wide == wide_ && formScroll_->minimumWidth() > 0) {
        return;
    }
    wide_ = wide;
    if (wide_) {
        body_->setDirection(QBoxLayout::LeftToRight);
        body_->setSpacing(28);
        formScroll_->setFixedWidth(400);
        previewColumn_->setMinimumHeight(0);
        previewColumn_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        body_->setDirection(QBoxLayout::TopToBottom);
        body_->setSpacing(24);
        formScroll_->setMinimumWidth(1);
        formScroll_->setMaximumWidth(QWIDGETSIZE_MAX);
        previewColumn_->setFixedHeight(340);
    }
}

}  // namespace quarv
