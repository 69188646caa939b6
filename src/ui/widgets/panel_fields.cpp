/*
 * Provides the editors of an inspector panel, with the parsing, range and colour helpers behind
 * them. What the user enters goes to a handler given by the owner; in the number, text, check box
 * and combo fields its answer decides whether a line under the field gives a reason. Values from
 * outside come in through setters that leave typed text alone while the value and its scope stay
 * the same. Handlers are copied before they are called, because a call may end in a new setup of
 * the same field. An editor whose handler is empty is disabled.
 */
#include "ui/widgets/panel_fields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QStandardItemModel>
#include <QStyle>
#include <cmath>

#include "ui/theme.h"
#include "utils/number_format.h"

namespace quarv {

// Takes a decimal comma as well as a point: "1,5" gives 1.5. A comma is therefore no thousands
// separator: "1,234" gives 1.234, and "1,234.5" has two points after the replacement and is
// rejected.
std::optional<double> parseInspectorNumber(const QString& text) {
    QString normalized = text;
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(normalized.trimmed(), &ok);
    // QLocale also reads "inf" and "nan" as numbers. A NaN would pass applyFieldRange, where both
    // comparisons with it are false.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Reads RRGGBB or AARRGGBB, with "#", "0x" or no prefix. Six digits get an opaque alpha, so
// "#FF0000" gives 0xFFFF0000; eight digits are taken as they stand, so "80FF0000" gives
// 0x80FF0000.
std::optional<std::uint32_t> parseHexColor(const QString& text) {
    QString digits = text.trimmed();
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    if (digits.startsWith(QLatin1Char('#'))) {
        digits.remove(0, 1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits.remove(0, 2);
    }
    if (digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }
    // The digits are checked one by one because toUInt is more lenient: it would accept the sign
    // in "+12345", which has the right length.
    for (const QChar c : digits) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const std::uint32_t value = digits.toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    return digits.size() == 6 ? (0xFF000000u | value) : value;
}

// Pads to eight digits so that the alpha is kept even when it is zero: transparent black gives
// "#00000000". parseHexColor reads the result back to the same value.
QString argbHexText(std::uint32_t argb) {
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

QString fixedText(double value, int decimals) {
    return QString::fromStdString(formatFixed(value, decimals));
}

QString fixed2(double value) {
    return fixedText(value, 2);
}

namespace {

QString rangeText(double min, double max) {
    // Fifteen significant digits keep a decimal bound as it was written, without the binary tail
    // of a double, and 'g' drops trailing zeros: "0.1 .. 12.5".
    return QString::number(min, 'g', 15) + QStringLiteral(" .. ") + QString::number(max, 'g', 15);
}

}  // namespace

QString outOfRangeText(bool english, double min, double max) {
    return (english ? QStringLiteral("Value refused. Range: ")
                    : QStringLiteral("Valeur refusee. Intervalle: ")) +
           rangeText(min, max);
}

QString broughtIntoRangeText(bool english, double min, double max) {
    return (english ? QStringLiteral("Value brought into range: ")
                    : QStringLiteral("Valeur ramenee dans l'intervalle: ")) +
           rangeText(min, max);
}

// Both bounds belong to the range. Outside it, the flag of the side that was crossed decides
// between clamping and refusing. With a range of 0 to 10 that clamps above only, 12 gives 10 and a
// note that carries the held value, while -1 gives no number and a refusal.
RangedNumber applyFieldRange(const FieldRange& range, double typed, bool english) {
    const bool below = typed < range.min;
    const bool above = typed > range.max;
    if (!below && !above) {
        return {typed, std::nullopt};
    }
    if ((below && !range.clampBelow) || (above && !range.clampAbove)) {
        return {std::nullopt, NumberMark{outOfRangeText(english, range.min, range.max), true}};
    }
    const double held = below ? range.min : range.max;
    return {held, NumberMark{broughtIntoRangeText(english, range.min, range.max), false, held}};
}

// The order is that of the buttons in InspectorColorEditor, which pairs button and colour by
// index. The twenty entries fill two rows of ten. The list is built once, so the reference stays
// valid.
const std::vector<std::uint32_t>& presetColors() {
    static const std::vector<std::uint32_t> colors{
        0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF9CA3AF, 0xFFEF4444, 0xFFF97316, 0xFFF59E0B,
        0xFFEAB308, 0xFF84CC16, 0xFF22C55E, 0xFF10B981, 0xFF14B8A6, 0xFF06B6D4, 0xFF0EA5E9,
        0xFF3B82F6, 0xFF6366F1, 0xFF8B5CF6, 0xFFA855F7, 0xFFD946EF, 0xFFEC4899,
    };
    return colors;
}

// Setting a style sheet makes Qt style the widget and its children again, even when the text is
// the same, so an unchanged sheet is skipped.
void applyStyleSheet(QWidget* widget, const QString& styleSheet) {
    if (widget->styleSheet() != styleSheet) {
        widget->setStyleSheet(styleSheet);
    }
}

namespace {

// Keeps the alpha, unlike theme::css, so that a translucent or transparent colour is painted as
// such.
QString cssColor(std::uint32_t argb) {
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Identity of a number: the full value, so that a change below the shown
// precision still counts as a change from outside.
QString valueIdentity(double value) {
    // Seventeen significant digits tell any two different doubles apart.
    return QString::number(value, 'g', 17);
}

// Building the layout with `owner` installs it there, so a widget can call this only once. Callers
// add their widgets from top to bottom.
QVBoxLayout* fieldColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    return layout;
}

// The line under a field that says why its value was not taken, hidden
// until then.
QLabel* refusalLine(QWidget* owner, QVBoxLayout* layout) {
    auto* line = new QLabel(owner);
    line->setProperty("role", "error");
    line->setWordWrap(true);
    line->hide();
    layout->addWidget(line);
    return line;
}

// Marks `edit` as refused with the reason under it, or clears the mark.
void showRefusal(QLineEdit* edit, QLabel* line, const NumberRefusal& reason) {
    const bool refused = reason.has_value();
    // Qt does not evaluate style-sheet selectors again when a dynamic property changes; unpolish
    // and polish force it. This is done only on a real change, as showRefusal also runs at every
    // edit by the user.
    if (edit->property("refused").toBool() != refused) {
        edit->setProperty("refused", refused);
        edit->style()->unpolish(edit);
        edit->style()->polish(edit);
    }
    line->setText(reason.value_or(QString()));
    // Visibility follows the presence of a reason, not its text.
    line->setVisible(refused);
    edit->setToolTip(reason.value_or(QString()));
}

// A handler that takes every value, as one that may refuse a value and
// never does; empty when `handler` is.
template <typename Outcome, typename... Args>
std::function<Outcome(Args...)> takingEvery(std::function<void(Args...)> handler) {
    // An empty handler must stay empty: wrapped in the lambda it would count as set, and the field
    // would be enabled with nothing to call.
    if (!handler) {
        return {};
    }
    return [handler = std::move(handler)](Args... args) -> Outcome {
        handler(args...);
        return std::nullopt;
    };
}

}  // namespace

InspectorNumberField::InspectorNumberField(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), edit_(new QLineEdit(this)) {
    auto* layout = fieldColumn(this);
    label_->setProperty("role", "fieldLabel");
    layout->addWidget(label_);
    layout->addWidget(edit_);
    refusal_ = refusalLine(this, layout);
    // Only a hint for on-screen keyboards; other text can still be typed and is caught by
    // parseInspectorNumber.
    edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    label_->setBuddy(edit_);
    // Only Return submits: leaving the field keeps the typed text as it is.
    connect(edit_, &QLineEdit::returnPressed, this, [this] { submitTypedText(); });
    // Text typed after a refusal is a new attempt.
    connect(edit_, &QLineEdit::textEdited, this, [this] { mark(std::nullopt); });
}

void InspectorNumberField::setLabel(const QString& text) {
    label_->setText(text);
}

// Does nothing while scope and value are those of the last call, so a refresh of the panel keeps
// half-typed text and the mark under the field. The scope makes an equal number of another subject
// count as new: "a|5" and "b|5" differ, and the second replaces what was typed for the first.
void InspectorNumberField::setValue(double value, const QString& scope) {
    const QString identity = scope + QLatin1Char('|') + valueIdentity(value);
    if (identity_ == identity) {
        return;
    }
    identity_ = identity;
    edit_->setText(fixed2(value));
    // From here on, hasUnsubmittedText compares with the rounded text on show, not with the full
    // value.
    takenText_ = edit_->text();
    mark(std::nullopt);
}

void InspectorNumberField::setHandler(std::function<void(double)> handler) {
    setHandler(takingEvery<NumberOutcome>(std::move(handler)));
}

// An empty handler disables the field. The overload for handlers without an outcome ends here too,
// through takingEvery.
void InspectorNumberField::setHandler(std::function<NumberOutcome(double)> handler) {
    handler_ = std::move(handler);
    edit_->setEnabled(static_cast<bool>(handler_));
}

// The same line shows refusals and notes, and `refused_` tells them apart. isHidden is asked
// rather than isVisible because it stays false for a shown line whose window is not on screen.
QString InspectorNumberField::refusal() const {
    return refusal_->isHidden() || !refused_ ? QString() : refusal_->text();
}

QString InspectorNumberField::note() const {
    return refusal_->isHidden() || refused_ ? QString() : refusal_->text();
}

// Puts the field into one of three states: no mark for an empty outcome, an error with the edit
// marked as refused, or a warning that leaves the edit unmarked because the number was kept in
// range. Edit and line are restyled separately, each only when its own property changes.
void InspectorNumberField::mark(const NumberOutcome& outcome) {
    const bool refused = outcome && outcome->refused;
    if (edit_->property("refused").toBool() != refused) {
        edit_->setProperty("refused", refused);
        edit_->style()->unpolish(edit_);
        edit_->style()->polish(edit_);
    }
    const QString role =
        outcome && !outcome->refused ? QStringLiteral("warning") : QStringLiteral("error");
    if (refusal_->property("role").toString() != role) {
        refusal_->setProperty("role", role);
        refusal_->style()->unpolish(refusal_);
        refusal_->style()->polish(refusal_);
    }
    refused_ = refused;
    const QString text = outcome ? outcome->text : QString();
    refusal_->setText(text);
    refusal_->setVisible(outcome.has_value());
    edit_->setToolTip(text);
}

// Compares text, not numbers: "5" typed over "5.00" counts as unsubmitted.
bool InspectorNumberField::hasUnsubmittedText() const {
    return edit_->text() != takenText_;
}

// Returns true when the handler took the number, also when it was clamped, and false when the text
// is no number, there is no handler or the handler refused. A refused text stays in the field for
// correction.
bool InspectorNumberField::submitTypedText() {
    const QString typed = edit_->text();
    const std::optional<double> value = parseInspectorNumber(typed);
    // The handler may rebuild the panel and replace `handler_` while it runs.
    const auto handler = handler_;
    if (!value || !handler) {
        return false;
    }
    // A clamped number is marked after the handler: the value it stored
    // has reached the field by then and would clear an earlier mark.
    if (const NumberOutcome outcome = handler(*value)) {
        mark(outcome);
        if (outcome->refused) {
            return false;
        }
        // The field shows the value kept, also when it is the one shown
        // before (which does not reach the field again).
        if (outcome->held && edit_->text() == typed) {
            // With a maximum of 10 already stored, typing 12 stores 10 again. setValue then sees
            // the same identity and returns early, so "12" would stay on show without this line.
            edit_->setText(fixed2(*outcome->held));
            takenText_ = edit_->text();
            return true;
        }
    }
    // Unless the value it shows changed meanwhile, the field now shows what
    // it took.
    if (edit_->text() == typed) {
        // If the handler led to setValue with a new value, the text differs from `typed` and
        // setValue has already recorded it.
        takenText_ = typed;
    }
    return true;
}

InspectorTextField::InspectorTextField(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), edit_(new QLineEdit(this)) {
    auto* layout = fieldColumn(this);
    label_->setProperty("role", "fieldLabel");
    layout->addWidget(label_);
    layout->addWidget(edit_);
    refusal_ = refusalLine(this, layout);
    label_->setBuddy(edit_);
    connect(edit_, &QLineEdit::returnPressed, this, [this] { submitTypedText(); });
    // Text typed after a refusal is a new attempt.
    connect(edit_, &QLineEdit::textEdited, this, [this] { showRefusal(edit_, refusal_, {}); });
}

// An empty label is hidden, so that it takes no row in the column.
void InspectorTextField::setLabel(const QString& text) {
    label_->setText(text);
    label_->setVisible(!text.isEmpty());
}

// As with the number field, the same text in the same scope changes nothing, so text being typed
// survives a refresh. A new text or scope replaces it and clears the refusal.
void InspectorTextField::setText(const QString& text, const QString& scope) {
    const QString identity = scope + QLatin1Char('|') + text;
    if (identity_ == identity) {
        return;
    }
    identity_ = identity;
    edit_->setText(text);
    takenText_ = text;
    showRefusal(edit_, refusal_, {});
}

void InspectorTextField::setHandler(std::function<void(const QString&)> handler) {
    setHandler(takingEvery<NumberRefusal>(std::move(handler)));
}

void InspectorTextField::setHandler(std::function<NumberRefusal(const QString&)> handler) {
    handler_ = std::move(handler);
    edit_->setEnabled(static_cast<bool>(handler_));
}

QString InspectorTextField::refusal() const {
    return refusal_->isHidden() ? QString() : refusal_->text();
}

bool InspectorTextField::hasUnsubmittedText() const {
    return edit_->text() != takenText_;
}

// The text goes to the handler as typed, neither trimmed nor checked; accepting or refusing it is
// the handler's part. Returns false without a handler or on a refusal, and the typed text then
// stays.
bool InspectorTextField::submitTypedText() {
    const QString typed = edit_->text();
    // The handler may rebuild the panel and replace `handler_` while it runs.
    const auto handler = handler_;
    if (!handler) {
        return false;
    }
    if (const NumberRefusal refusal = handler(typed)) {
        showRefusal(edit_, refusal_, refusal);
        return false;
    }
    // The handler may have put another text into the field, for instance through setText; that one
    // must not be recorded as `typed`.
    if (edit_->text() == typed) {
        takenText_ = typed;
    }
    return true;
}

InspectorCheckBox::InspectorCheckBox(QWidget* parent) : QWidget(parent), box_(new QCheckBox(this)) {
    auto* layout = fieldColumn(this);
    layout->addWidget(box_, 0, Qt::AlignLeft);
    refusal_ = refusalLine(this, layout);
    // clicked comes from the user only, not from setChecked. So neither setup nor the step back
    // after a refusal calls the handler again.
    connect(box_, &QCheckBox::clicked, this, [this](bool checked) {
        const auto handler = handler_;
        if (!handler) {
            return;
        }
        refusal_->hide();
        if (const NumberRefusal refusal = handler(checked)) {
            // The box has already switched when the handler is asked, so a refusal has to switch
            // it back.
            box_->setChecked(!checked);
            refusal_->setText(*refusal);
            refusal_->show();
        }
    });
}

void InspectorCheckBox::setup(const QString& text, bool checked, bool enabled, bool labelFirst) {
    box_->setText(text);
    // Compared before the new state is set: a refresh with the same state keeps the reason of a
    // refusal readable, and a change from outside removes it.
    if (box_->isChecked() != checked) {
        refusal_->hide();
    }
    box_->setChecked(checked);
    box_->setLayoutDirection(labelFirst ? Qt::RightToLeft : Qt::LeftToRight);
    box_->setProperty("role", labelFirst ? "switch" : "check");
    box_->setEnabled(enabled && handler_);
    // Kept so that a handler set after setup does not enable a box that setup disabled; setHandler
    // combines the two.
    enabled_ = enabled;
}

void InspectorCheckBox::setHandler(std::function<void(bool)> handler) {
    setHandler(takingEvery<NumberRefusal>(std::move(handler)));
}

void InspectorCheckBox::setHandler(std::function<NumberRefusal(bool)> handler) {
    handler_ = std::move(handler);
    box_->setEnabled(enabled_ && handler_);
}

QString InspectorCheckBox::refusal() const {
    return refusal_->isHidden() ? QString() : refusal_->text();
}

InspectorButton::InspectorButton(QWidget* parent) : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] {
        // The copy keeps the running function alive if it calls setup on this button and replaces
        // `handler_`.
        const auto handler = handler_;
        if (handler) {
            handler();
        }
    });
}

void InspectorButton::setup(const QString& text, bool filled, std::function<void()> handler) {
    setText(text);
    // The style is applied again only when the variant changes, since a dynamic property alone
    // does not restyle the button.
    if (property("variant").toString() != (filled ? "filled" : "outlined")) {
        setProperty("variant", filled ? "filled" : "outlined");
        style()->unpolish(this);
        style()->polish(this);
    }
    handler_ = std::move(handler);
    setEnabled(static_cast<bool>(handler_));
}

InspectorComboField::InspectorComboField(QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), combo_(new QComboBox(this)) {
    auto* layout = fieldColumn(this);
    label_->setProperty("role", "fieldLabel");
    layout->addWidget(label_);
    layout->addWidget(combo_);
    combo_->setMinimumHeight(28);
    refusal_ = refusalLine(this, layout);
    label_->setBuddy(combo_);
    // activated comes from the user's choice only, and also when the item already shown is picked
    // again.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(items_.size())) {
            return;
        }
        // Value and handler are copied, as the handler may call setup and replace both `items_`
        // and `handler_`.
        const QString value = items_[static_cast<std::size_t>(index)].value;
        const auto handler = handler_;
        if (!handler) {
            return;
        }
        refusal_->hide();
        if (const NumberRefusal refusal = handler(value)) {
            const QSignalBlocker block(combo_);
            // Goes back to the value of the last setup. An accepted choice does not update
            // `shown_` here; the owner does that by calling setup with the new value.
            combo_->setCurrentIndex(combo_->findData(shown_));
            refusal_->setText(*refusal);
            refusal_->show();
        }
    });
}

void InspectorComboField::setup(const QString& label, const std::vector<Item>& items,
                                const QString& current) {
    label_->setText(label);
    // Clearing and refilling the list moves the current index, which would send index signals to
    // listeners.
    const QSignalBlocker block(combo_);
    // The list is rebuilt only when its items differ, so an ordinary refresh just sets the current
    // one.
    if (items != items_) {
        items_ = items;
        combo_->clear();
        for (const Item& item : items_) {
            combo_->addItem(item.text, item.value);
            if (!item.enabled) {
                // The default model of a combo box is a QStandardItemModel, whose items can be
                // disabled one by one. With another model the cast gives null and the item stays
                // selectable.
                auto* model = qobject_cast<QStandardItemModel*>(combo_->model());
                if (model != nullptr) {
                    model->item(combo_->count() - 1)->setEnabled(false);
                }
            }
        }
    }
    // A value that is not in the list gives -1, and the box shows no choice; currentValue is then
    // empty.
    combo_->setCurrentIndex(combo_->findData(current));
    if (current != shown_) {
        refusal_->hide();
    }
    shown_ = current;
}

void InspectorComboField::setHandler(std::function<void(const QString&)> handler) {
    setHandler(takingEvery<NumberRefusal>(std::move(handler)));
}

void InspectorComboField::setHandler(std::function<NumberRefusal(const QString&)> handler) {
    handler_ = std::move(handler);
    combo_->setEnabled(static_cast<bool>(handler_));
}

QString InspectorComboField::currentValue() const {
    return combo_->currentData().toString();
}

QString InspectorComboField::refusal() const {
    return refusal_->isHidden() ? QString() : refusal_->text();
}

InspectorSlider::InspectorSlider(QWidget* parent)
    : QWidget(parent),
      caption_(new QLabel(this)),
      valueLabel_(new QLabel(this)),
      slider_(new QSlider(Qt::Horizontal, this)) {
    auto* layout = fieldColumn(this);
    caption_->setProperty("role", "fieldLabel");
    caption_->setWordWrap(true);
    layout->addWidget(caption_);
    auto* row = new QHBoxLayout;
    row->addWidget(slider_, 1);
    row->addWidget(valueLabel_);
    layout->addLayout(row);
    valueLabel_->setProperty("role", "small");
    valueLabel_->hide();
    connect(slider_, &QSlider::valueChanged, this, [this](int index) {
        const auto handler = handler_;
        if (handler) {
            // The slider counts whole steps from the minimum: with a minimum of 0.5 and a step of
            // 0.25, index 2 gives 1.0.
            handler(min_ + index * step_);
        }
    });
}

// Maps the range to whole indices, so `step` must not be zero. From 0.5 to 2 in steps of 0.25 the
// indices run from 0 to 6; a value of 1.1 lies at 2.4 steps and is shown at index 2. The text
// beside the slider changes only here, so the owner calls setup again to follow a drag.
void InspectorSlider::setup(const QString& caption, double min, double max, double step,
                            double value, const QString& valueText) {
    caption_->setText(caption);
    valueLabel_->setText(valueText);
    valueLabel_->setVisible(!valueText.isEmpty());
    min_ = min;
    step_ = step;
    // A new range or position would emit valueChanged and hand the handler a value the user did
    // not choose.
    const QSignalBlocker block(slider_);
    slider_->setRange(0, static_cast<int>(std::lround((max - min) / step)));
    slider_->setValue(static_cast<int>(std::lround((value - min) / step)));
}

void InspectorSlider::setHandler(std::function<void(double)> handler) {
    handler_ = std::move(handler);
    slider_->setEnabled(static_cast<bool>(handler_));
}

InspectorColorEditor::InspectorColorEditor(QWidget* parent)
    : QWidget(parent),
      label_(new QLabel(this)),
      swatch_(new QFrame(this)),
      hexLabel_(new QLabel(this)),
      hexField_(new InspectorTextField(this)) {
    auto* layout = fieldColumn(this);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->addWidget(label_, 1);
    swatch_->setFixedSize(20, 20);
    row->addWidget(swatch_);
    row->addWidget(hexLabel_);
    layout->addLayout(row);
    layout->addWidget(hexField_);
    // Typed colours take the same way as the preset buttons, through choose.
    hexField_->setHandler([this](const QString& text) {
        if (const auto color = parseHexColor(text)) {
            choose(*color);
        }
    });
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    const auto& colors = presetColors();
    constexpr int kPerRow = 10;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setFixedSize(22, 22);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(argbHexText(colors[i]));
        const std::uint32_t color = colors[i];
        connect(button, &QToolButton::clicked, this, [this, color] { choose(color); });
        // Index 13 lands in row 1, column 3.
        grid->addWidget(button, static_cast<int>(i) / kPerRow, static_cast<int>(i) % kPerRow);
        presets_.push_back(button);
    }
    // The empty column after the tenth takes the spare width, which keeps the buttons together on
    // the left.
    grid->setColumnStretch(kPerRow, 1);
    layout->addLayout(grid);
}

void InspectorColorEditor::setup(const QString& label, std::uint32_t color, const QString& scope) {
    label_->setText(label);
    const QString hex = argbHexText(color);
    hexLabel_->setText(hex);
    applyStyleSheet(swatch_,
                    QStringLiteral("background:%1;border:1px solid #9CA3AF;border-radius:4px;")
                        .arg(cssColor(color)));
    hexField_->setLabel(QStringLiteral("Hexa (#RRGGBB ou #AARRGGBB)"));
    // The hex field gets the scope too, so a code being typed survives a refresh with the same
    // colour.
    hexField_->setText(hex, scope);
    const auto& colors = presetColors();
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        // The whole ARGB value has to match: a preset's red with another alpha marks no button.
        const bool current = colors[i] == color;
        presets_[i]->setProperty("current", current);
        applyStyleSheet(presets_[i],
                        QStringLiteral("QToolButton{background:%1;border:%2;border-radius:4px;}")
                            .arg(cssColor(colors[i]),
                                 current ? QStringLiteral("3px solid ") + theme::css(theme::kAccent)
                                         : QStringLiteral("1px solid #CBD5E1")));
    }
}

void InspectorColorEditor::setHandler(std::function<void(std::uint32_t)> handler) {
    handler_ = std::move(handler);
    // Disables the whole editor, the presets and the hex field included.
    setEnabled(static_cast<bool>(handler_));
}

// Only reports the choice. Swatch, hex text and the marked preset change when the owner calls
// setup with the new colour.
void InspectorColorEditor::choose(std::uint32_t color) {
    const auto handler = handler_;
    if (handler) {
        handler(color);
    }
}

InspectorCollapsible::InspectorCollapsible(QWidget* parent)
    : QWidget(parent), header_(new QToolButton(this)), body_(new QWidget(this)) {
    auto* layout = fieldColumn(this);
    header_->setCheckable(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setProperty("role", "sectionHeader");
    layout->addWidget(header_);
    layout->addWidget(body_);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 4, 0, 4);
    bodyLayout_->setSpacing(10);
    // toggled comes both from a click on the header and from setChecked, so either way arrow and
    // body follow.
    connect(header_, &QToolButton::toggled, this, [this](bool open) {
        header_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        body_->setVisible(open);
    });
    setOpen(false);
}

void InspectorCollapsible::setTitle(const QString& title) {
    header_->setText(title);
}

// Arrow and body are set here as well because setChecked emits nothing when the state stays the
// same. The constructor relies on this: the header starts unchecked, and setOpen(false) still has
// to hide the body.
void InspectorCollapsible::setOpen(bool open) {
    header_->setChecked(open);
    header_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    body_->setVisible(open);
}

bool InspectorCollapsible::isOpen() const {
    return header_->isChecked();
}

InspectorBox::InspectorBox(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
}

// Turns the existing layout, so widgets already in the box stay in it in their order.
void InspectorBox::setHorizontal(bool horizontal) {
    layout_->setDirection(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

}  // namespace quarv
