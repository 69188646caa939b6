/*
 * Shows a modal dialog in which the user sets up a foam stock's shape, sizes and colours, with a
 * live preview of the outline. The constructor creates the model first, then builds the widgets,
 * and only then hooks up the model's change callback. From then on, user actions go to the model,
 * the model reports a change, and refresh() copies its whole state back into the widgets. The
 * preview holds no state: it asks the model for a new painter at each repaint. Importing runs a
 * file picker, a reader with progress and an outline chooser, which the model calls through
 * callbacks.
 */
#include "ui/dialogs/foam_setup_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "cam/planning_progress.h"
#include "document/foam_contour_import.h"
#include "ui/material_icon.h"
#include "ui/theme.h"
#include "utils/format_error.h"
#include "utils/import_limits.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

// These colours are 0xAARRGGBB with full alpha, so they go through QColor::fromRgba or theme::css
// when used.
constexpr QRgb kPreviewBackground = 0xFFF0F3F5;
constexpr QRgb kGridLine = 0xFFD9E0E5;
constexpr QRgb kErrorRed = 0xFFDC2626;
// From this body width on, the form and the preview stand side by side.
constexpr int kWideBodyWidth = 720;

// The relative luminance of an sRGB colour, 0 (black) .. 1 (white).
double luminance(QRgb color) {
    // Undoes the sRGB gamma of one 0..255 channel: a straight line near black, a power curve
    // above. Channel 128 gives v = 0.502 and a result of about 0.216, so a middle grey counts as
    // rather dark.
    auto channel = [](int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, which keeps the result within 0..1. Pure green alone gives 0.7152,
    // pure blue only 0.0722.
    return 0.2126 * channel(qRed(color)) + 0.7152 * channel(qGreen(color)) +
           0.0722 * channel(qBlue(color));
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 600; color: #374151;"));
    return label;
}

// The label starts hidden and empty; refresh() fills and shows it once the model has a message for
// its field.
QLabel* messageLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(theme::css(kErrorRed)));
    label->hide();
    return label;
}

// The preview area: paints through FoamPreviewPainter and hands clicks on.
class PreviewArea : public QWidget {
  public:
    // Both callbacks are kept for the widget's lifetime and called without a null check, so they
    // must be set and whatever they capture must outlive this widget.
    PreviewArea(QWidget* parent, std::function<FoamPreviewPainter()> painter,
                std::function<void(QPointF)> onClick)
        : QWidget(parent), painter_(std::move(painter)), onClick_(std::move(onClick)) {
        setMinimumSize(160, 160);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The painter is built anew for each paint, so it carries the state of that moment and
        // needs no update when points or shape change.
        painter_().paint(p, size());
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The position is in widget coordinates, the same system as the size() used for painting,
        // so a click can be matched to the drawn frame.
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
        // A new QPixmap has undefined contents; without the fill, the corners outside the rounded
        // background could show garbage.
        thumb.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to QIcon, since a
            // pixmap must not be copied while it is being painted on.
            QPainter p(&thumb);
            // The points become fractions of the frame, and the outline's own bounds serve as the
            // stock size, so the frame takes its proportions from the outline. With editing off,
            // neither grid nor points are drawn.
            FoamPreviewPainter{FoamStockShape::path, FoamStock::normalize(c.points),
                               c.bounds.size(), false}
                .paint(p, QSizeF(48, 48));
        }
        // The last three values are filled in by a single arg() call, so a drawing name that
        // contains "%3" is not taken for a placeholder.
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
    // The clicked row travels in the dialog's result code, shifted past Accepted (1): row 0 ends
    // with 2, row 2 with 4. The references captured here stay valid because exec() below blocks
    // until the dialog is done.
    QObject::connect(list, &QListWidget::itemClicked, &dialog, [&](QListWidgetItem* item) {
        dialog.done(QDialog::Accepted + 1 + list->row(item));
    });
    const int code = dialog.exec();
    // Cancel, Escape and closing the window all give Rejected (0), below the first row code of 2.
    if (code <= QDialog::Accepted) {
        return std::nullopt;
    }
    // Reverses the shift: code 4 gives 4 - 1 - 1 = row 2, which is also the index in `contours`
    // because the rows were added in that order.
    return code - QDialog::Accepted - 1;
}

// The outlines of the drawing the user picks; a name ending in ".svg" (any
// case) is read as SVG, any other as DXF. A long reading shows its progress
// over `window` (in French, as the dialog); a cancel reads as no file picked.
std::optional<std::vector<FoamImportedContour>> readOutlines(
    const FoamSetupDialog::FilePicker& pickFile, QWidget* window,
    std::chrono::milliseconds progressAfter) {
    // An empty picker function counts as "no file picked"; calling it would throw
    // std::bad_function_call.
    const std::optional<QString> path = pickFile ? pickFile() : std::nullopt;
    if (!path) {
        return std::nullopt;
    }
    // Lives until the function returns, so it spans both the reading of the text and the
    // extraction of the outlines.
    const LongWorkProgress progress(window, nullptr, progressAfter);
    // Only a cancel is turned into "nothing" here. Any other exception, such as one from an
    // unreadable drawing, passes on to the caller.
    try {
        const QString text = readDrawingText(*path);
        return importFoamContours(text, path->toLower().endsWith(QStringLiteral(".svg")));
    } catch (const PlanningCancelled&) {
        return std::nullopt;
    }
}

}  // namespace

void FoamPreviewPainter::paint(QPainter& painter, QSizeF area) const {
    // Saved here and restored at the end, so the caller's painter gets its pen, brush and render
    // hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(QPointF(0, 0), area), 12, 12);
    painter.fillPath(background, QColor::fromRgba(kPreviewBackground));

    // The grid, the outline and the points are all placed relative to this one frame, so they stay
    // aligned at any widget size.
    const QRectF frame = FoamSetupModel::frameFor(area, stockSizeMm);
    if (editing) {
        painter.fillRect(frame, Qt::white);
        painter.setPen(QPen(QColor::fromRgba(kGridLine), 1));
        // Eleven lines in each direction bound ten cells. With the frame's left at 20 and a width
        // of 200, i = 3 draws the vertical line at x = 80.
        for (int i = 0; i <= 10; ++i) {
            const double x = frame.left() + frame.width() * i / 10;
            const double y = frame.top() + frame.height() * i / 10;
            painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
            painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
        }
    }
    // The outline is built for a frame at the origin and then shifted to the frame's corner, since
    // the frame rarely starts at 0, 0.
    const FoamStock stock(shape, points);
    const QPainterPath outline =
        stock.outlinePath(frame.size()).toPainterPath().translated(frame.topLeft());
    // The fill comes after the grid and so hides it inside the outline, leaving the grid visible
    // around the shape. One or two points enclose no area and only get the stroke below.
    if (shape != FoamStockShape::path || points.size() >= 3) {
        painter.fillPath(outline, Qt::white);
    }
    painter.setPen(QPen(QColor::fromRgba(theme::kAccent), 2));
    // drawPath fills with the current brush as well, so a brush left over from the caller would
    // paint over the white.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    if (editing) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(theme::kAccent));
        // Drawn last so that the outline does not cover the points. The radius is 4 pixels
        // whatever the stock size. A point at (0.25, 0.5) in a 200 × 100 frame whose corner is
        // (20, 30) lands on (70, 80).
        for (const QPointF& p : points) {
            painter.drawEllipse(
                frame.topLeft() + QPointF(p.x() * frame.width(), p.y() * frame.height()), 4, 4);
        }
    }
    painter.restore();
}

FoamSetupDialog::FoamSetupDialog(const std::optional<FoamSetupResult>& initialFoam,
                                 FilePicker pickFile, QWidget* parent,
                                 std::chrono::milliseconds progressAfter)
    : QDialog(parent) {
    // The model must exist before buildForm() and buildPreviewColumn(), which connect to it and
    // read from it. As a child of the dialog it is deleted along with it.
    model_ = new FoamSetupModel(
        initialFoam,
        [this, pickFile = std::move(pickFile), progressAfter] {
            return readOutlines(pickFile, this, progressAfter);
        },
        this);
    // Handed an outline list, this returns the index of the chosen one, or nothing when the user
    // cancels.
    model_->setContourChooser([this](const std::vector<FoamImportedContour>& contours) {
        return chooseContourDialog(this, contours);
    });
    setModal(true);
    // The maximum equals the opening size, so the user can only make the dialog smaller, which is
    // what may lead to the narrow layout.
    setMaximumSize(1040, 640);
    // On a widget that is not shown yet, Qt delivers the resize event just before showing it.
    // resizeEvent() therefore first runs when the body it arranges has been built.
    resize(1040, 640);
    setWindowTitle(model_->title());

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
    // Takes its text from the window title, which has to be set before this line.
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
    // The form is created without a parent; the scroll area takes ownership here.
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
    confirm_ = new QPushButton(model_->confirmText(), this);
    confirm_->setIcon(materialIcon(QStringLiteral("arrow_forward"), Qt::white));
    // As the default button it also reacts to Enter pressed in one of the text fields.
    confirm_->setDefault(true);
    confirm_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px;"
                       " padding: 8px 16px; font-weight: 600; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(theme::css(theme::kAccent), theme::css(theme::kAccentDisabled)));
    connect(confirm_, &QPushButton::clicked, this, &FoamSetupDialog::confirm);
    foot->addWidget(confirm_);
    root->addLayout(foot);

    // The position in fields_ is the numeric value of FoamField, so the enumerators must run from
    // 0 to 4 without gaps.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto field = static_cast<FoamField>(i);
        // The text is set before the signal is connected, so filling the form is not reported to
        // the model as an edit.
        fields_[i]->setText(model_->text(field));
        connect(fields_[i], &QLineEdit::textChanged, this,
                [this, field](const QString& text) { model_->setText(field, text); });
    }
    // Registered last because refresh() dereferences nearly all the widgets; an earlier change
    // would meet null pointers. The call that follows brings the widgets to the model's starting
    // state.
    model_->setOnChanged([this] { refresh(); });
    refresh();
}

QWidget* FoamSetupDialog::buildForm() {
    auto* form = new QWidget();
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(8);

    layout->addWidget(caption(QStringLiteral("Forme de la mousse"), form));
    auto* chips = new QHBoxLayout();
    // The order must follow the values of FoamStockShape: chip() and refresh() use the enum value
    // as the position in chips_.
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
        // A plain copy, because a C++17 lambda cannot capture a structured binding.
        const FoamStockShape value = shape;
        connect(chip, &QPushButton::clicked, this, [this, value] { model_->setShape(value); });
        chips->addWidget(chip);
        chips_.push_back(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    auto* sizes = new QHBoxLayout();
    auto* widthBox = new QWidget(form);
    auto* widthLayout = new QVBoxLayout(widthBox);
    widthLayout->setContentsMargins(0, 0, 0, 0);
    width_ = addNumberField(widthLayout, &widthCaption_, FoamField::width);
    // Caption, field and message share this box, so refresh() can hide the height as a whole by
    // hiding one widget.
    heightBox_ = new QWidget(form);
    auto* heightLayout = new QVBoxLayout(heightBox_);
    heightLayout->setContentsMargins(0, 0, 0, 0);
    height_ = addNumberField(heightLayout, &heightCaption_, FoamField::height);
    heightCaption_->setText(QStringLiteral("Hauteur"));
    sizes->addWidget(widthBox);
    sizes->addWidget(heightBox_);
    layout->addLayout(sizes);
    // Only needed for the text below. The width caption is kept as a member instead, since
    // refresh() takes its text from the model.
    QLabel* thicknessCaption = nullptr;
    thickness_ = addNumberField(layout, &thicknessCaption, FoamField::thickness);
    thicknessCaption->setText(QStringLiteral("Épaisseur"));

    // The top colour has to be added first: colorDots_ grows by one per call, and refresh() takes
    // entry 0 as top and entry 1 as core.
    topColor_ = addColorField(layout, QStringLiteral("Couleur du dessus (rendu 3D)"), true);
    coreColor_ = addColorField(layout, QStringLiteral("Couleur du cœur (rendu 3D)"), false);
    auto* hint = new QLabel(QStringLiteral("Le cœur apparaît sous les 5 premiers mm."), form);
    hint->setStyleSheet(QStringLiteral("color: #6B7280;"));
    layout->addWidget(hint);
    layout->addStretch(1);
    return form;
}

// Adds caption, field and message to the layout and hands the caption back through `label`, still
// empty, for the caller to fill.
QLineEdit* FoamSetupDialog::addNumberField(QBoxLayout* layout, QLabel** label, FoamField field) {
    // The layout must already be installed on a widget; otherwise this is null and the new labels
    // would have no parent.
    QWidget* owner = layout->parentWidget();
    *label = caption(QString(), owner);
    layout->addWidget(*label);
    auto* edit = new QLineEdit(owner);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The unit sits inside the line edit, placed at its right end by a layout of the edit's own.
    auto* unit = new QLabel(QStringLiteral("mm"), edit);
    unit->setStyleSheet(QStringLiteral("color: #6B7280;"));
    // Keeps 28 pixels free on the right so that a long number does not run beneath the "mm".
    edit->setTextMargins(0, 0, 28, 0);
    auto* row = new QHBoxLayout(edit);
    row->setContentsMargins(0, 0, 8, 0);
    row->addStretch(1);
    row->addWidget(unit);
    layout->addWidget(edit);
    QLabel* message = messageLabel(owner);
    layout->addWidget(message);
    // Field and message share one slot, which is how fieldMessage() gets from a field to its
    // label.
    fields_[static_cast<std::size_t>(field)] = edit;
    messages_[static_cast<std::size_t>(field)] = message;
    return edit;
}

QLineEdit* FoamSetupDialog::addColorField(QBoxLayout* layout, const QString& label, bool top) {
    QWidget* owner = layout->parentWidget();
    layout->addWidget(caption(label, owner));
    auto* row = new QHBoxLayout();
    auto* dot = new QLabel(owner);
    // The side of 18 pixels and the radius of 9 set in refresh() together make the dot a circle.
    dot->setFixedSize(18, 18);
    row->addWidget(dot);
    colorDots_.push_back(dot);
    auto* edit = new QLineEdit(owner);
    row->addWidget(edit, 1);
    layout->addLayout(row);
    QLabel* message = messageLabel(owner);
    layout->addWidget(message);
    const auto field = top ? FoamField::topColor : FoamField::coreColor;
    fields_[static_cast<std::size_t>(field)] = edit;
    messages_[static_cast<std::size_t>(field)] = message;

    auto* swatchRow = new QHBoxLayout();
    swatchRow->setSpacing(6);
    // A reference, so that the buttons end up in the member and not in a copy.
    std::vector<QToolButton*>& buttons = top ? topSwatches_ : coreSwatches_;
    // The buttons follow the order of swatches(); refresh() pairs the two lists by index.
    for (QRgb color : FoamSetupModel::swatches()) {
        auto* swatch = new QToolButton(owner);
        swatch->setFixedSize(24, 24);
        swatch->setToolTip(label + QLatin1Char(' ') + FoamSetupModel::colorCode(color));
        connect(swatch, &QToolButton::clicked, this,
                [this, top, color] { model_->pickSwatch(top, color); });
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
    connect(import_, &QPushButton::clicked, model_, &FoamSetupModel::importOutline);
    titleRow->addWidget(import_);
    layout->addLayout(titleRow);
    pathHint_ =
        new QLabel(QStringLiteral("Cliquez dans le cadre pour placer les points. Le contour "
                                  "se ferme automatiquement."),
                   column);
    pathHint_->setWordWrap(true);
    layout->addWidget(pathHint_);
    // The first callback gathers the model's state for each paint. The second passes the current
    // widget size along with the click, because the model needs both to find the place within the
    // frame.
    preview_ = new PreviewArea(
        column,
        [this] {
            return FoamPreviewPainter{model_->shape(), model_->points(), model_->stockSize(),
                                      model_->drawsPath()};
        },
        [this](QPointF position) { model_->clickPreview(preview_->size(), position); });
    layout->addWidget(preview_, 1);
    // Groups the count and both buttons so that they appear and vanish together.
    pointRow_ = new QWidget(column);
    auto* points = new QHBoxLayout(pointRow_);
    points->setContentsMargins(0, 0, 0, 0);
    pointCount_ = new QLabel(pointRow_);
    points->addWidget(pointCount_, 1);
    undoPoint_ = new QPushButton(QStringLiteral("Annuler le point"), pointRow_);
    connect(undoPoint_, &QPushButton::clicked, model_, &FoamSetupModel::undoPoint);
    points->addWidget(undoPoint_);
    clear_ = new QPushButton(QStringLiteral("Effacer"), pointRow_);
    connect(clear_, &QPushButton::clicked, model_, &FoamSetupModel::clearPoints);
    points->addWidget(clear_);
    layout->addWidget(pointRow_);
    return column;
}

QLabel* FoamSetupDialog::fieldMessage(QLineEdit* field) const {
    // Searches by pointer; a widget that is not one of the five fields gives null.
    const auto at = std::find(fields_.begin(), fields_.end(), field);
    return at == fields_.end() ? nullptr
                               : messages_[static_cast<std::size_t>(at - fields_.begin())];
}

QPushButton* FoamSetupDialog::chip(FoamStockShape shape) const {
    return chips_[static_cast<std::size_t>(shape)];
}

std::vector<QToolButton*> FoamSetupDialog::swatchButtons(bool top) const {
    return top ? topSwatches_ : coreSwatches_;
}

void FoamSetupDialog::confirm() {
    // The dialog closes only if the model accepts the input. Otherwise it stays open with the text
    // the user typed.
    if (model_->confirm()) {
        accept();
    }
}

void FoamSetupDialog::refresh() {
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        // setChecked() does not emit clicked, so this does not send the shape back to the model.
        chips_[i]->setChecked(static_cast<std::size_t>(model_->shape()) == i);
    }
    widthCaption_->setText(model_->widthCaption());
    heightBox_->setVisible(model_->heightShown());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const auto field = static_cast<FoamField>(i);
        // Rewriting an equal text would move the cursor to the end and drop the selection while
        // the user types. When the text does differ, setText() emits textChanged and the model
        // receives its own text back.
        if (fields_[i]->text() != model_->text(field)) {
            fields_[i]->setText(model_->text(field));
        }
        const std::optional<QString>& message = model_->fieldMessage(field);
        // With no message the label keeps its former text and is merely hidden by the next line.
        messages_[i]->setText(message.value_or(messages_[i]->text()));
        messages_[i]->setVisible(message.has_value());
    }

    std::vector<QToolButton*>* swatchRows[] = {&topSwatches_, &coreSwatches_};
    for (std::size_t i = 0; i < 2; ++i) {
        // Without a valid colour value the dot turns grey, and no swatch is marked, since an empty
        // optional never equals a colour.
        const std::optional<QRgb> color = model_->color(i == 0);
        colorDots_[i]->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 9px;")
                .arg(color ? theme::css(*color) : QStringLiteral("#9CA3AF")));
        const std::vector<QRgb>& swatches = FoamSetupModel::swatches();
        for (std::size_t s = 0; s < swatches.size(); ++s) {
            const QRgb swatch = swatches[s];
            const bool marked = color == swatch;
            QToolButton* button = (*swatchRows[i])[s];
            button->setText(marked ? QStringLiteral("✓") : QString());
            // The tick is black on swatches lighter than 0.45 and white on darker ones, so that it
            // stands out on each.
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

    // The import button, the hint and the point row make sense only for a drawn outline, so they
    // follow this one flag.
    const bool path = model_->drawsPath();
    import_->setVisible(path);
    // Import and confirm are both disabled while a reading is under way. They are enabled again
    // only by a later refresh, so the end of an import must be reported as a change.
    import_->setEnabled(!model_->importing());
    import_->setText(model_->importText());
    pathHint_->setVisible(path);
    pointRow_->setVisible(path);
    pointCount_->setText(model_->pointCountText());
    undoPoint_->setEnabled(model_->canEditPoints());
    clear_->setEnabled(model_->canEditPoints());
    preview_->setAccessibleName(model_->previewName());
    // Only schedules a repaint; the preview then fetches the new state from the model itself.
    preview_->update();
    errorLabel_->setText(model_->error());
    errorLabel_->setVisible(model_->hasError());
    confirm_->setEnabled(!model_->importing());
}

void FoamSetupDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The 48 is the root layout's left and right margin of 24 each. A dialog 768 wide leaves 720
    // and is wide, one of 767 leaves 719 and is narrow.
    const bool wide = width() - 48 >= kWideBodyWidth;
    // The minimum width is still 0 before the first pass, which forces that pass through even
    // though wide_ already starts as true. Both branches then leave it above 0.
    if (wide == wide_ && formScroll_->minimumWidth() > 0) {
        return;
    }
    wide_ = wide;
    if (wide_) {
        body_->setDirection(QBoxLayout::LeftToRight);
        body_->setSpacing(28);
        formScroll_->setFixedWidth(400);
        // Lifts the fixed height that the narrow branch may have set, so the preview can fill the
        // body again.
        previewColumn_->setMinimumHeight(0);
        previewColumn_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        body_->setDirection(QBoxLayout::TopToBottom);
        body_->setSpacing(24);
        // A minimum of 1 rather than 0 keeps the check above working; the maximum after it lifts
        // the fixed 400 of the wide layout.
        formScroll_->setMinimumWidth(1);
        formScroll_->setMaximumWidth(QWIDGETSIZE_MAX);
        previewColumn_->setFixedHeight(340);
    }
}

}  // namespace quarv
