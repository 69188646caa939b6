#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/theme.h"

namespace quarv {

// Reads a number typed into an inspector field: every "," counts as ".",
// blanks around the text are allowed and so is exponent notation. Text that
// is not a finite number gives none.
std::optional<double> parseInspectorNumber(const QString& text);

// Colour from hexadecimal text: an optional "#" or "0x", then RRGGBB
// (opaque) or AARRGGBB; anything else gives none.
std::optional<std::uint32_t> parseHexColor(const QString& text);

// "#AARRGGBB" in upper case, zero-padded.
QString argbHexText(std::uint32_t argb);

// The inspector's two-decimal text of a value.
QString fixed2(double value);
QString fixedText(double value, int decimals);

// The twenty preset colours of the colour editor, in display order.
const std::vector<std::uint32_t>& presetColors();

// Gives a widget a style sheet unless it has that one already: setting one,
// even an equal one, polishes the widget and its children again, and a pass
// of the inspector would pay that for every control it merely confirms.
void applyStyleSheet(QWidget* widget, const QString& styleSheet);

// Accent colour of the application: selection, handles, active controls.
constexpr std::uint32_t kAccentColor = theme::kAccent;
constexpr std::uint32_t kErrorColor = 0xFFDC2626;

// Why a typed text is not taken; none when it is taken.
using NumberRefusal = std::optional<QString>;

// What a number handler makes of a submitted number that it does not take
// as typed: the text marked on the field, and whether the number was
// refused (nothing changed) or brought into the field's range and taken so.
struct NumberMark {
    QString text;
    bool refused = true;
    // The value taken in place of a number brought into range: what the
    // field shows from then on.
    std::optional<double> held = std::nullopt;
};
// None when the number was taken as typed.
using NumberOutcome = std::optional<NumberMark>;

// The interval a number field takes. A number beyond a bound is refused, or,
// on a side the field clamps, brought to that bound and taken.
struct FieldRange {
    double min = 0;
    double max = 0;
    bool clampBelow = false;
    bool clampAbove = false;
};

// The value `range` takes for a typed number (none when it refuses it) and
// the mark the field shows: "Valeur refusee. Intervalle: min .. max" for a
// refusal, "Valeur ramenee dans l'intervalle: min .. max" for a clamp (or
// their English); no mark when the number lies within.
struct RangedNumber {
    std::optional<double> value;
    NumberOutcome mark;
};
RangedNumber applyFieldRange(const FieldRange& range, double typed, bool english);

// "Valeur refusee. Intervalle: min .. max" (or its English) for a typed
// number beyond its range.
QString outOfRangeText(bool english, double min, double max);
// "Valeur ramenee dans l'intervalle: min .. max" (or its English) for a
// typed number brought to the nearer bound of its range.
QString broughtIntoRangeText(bool english, double min, double max);

// A labelled one-line number field. It shows its value with two decimals
// and applies nothing while the user types; only Return submits the text,
// and leaving the field keeps it unsubmitted. Unsubmitted text stays only
// while the field shows the same value of the same object: a value that
// changes from outside, or another object (`scope`: the shape, plateau and
// document the value belongs to), replaces the typed text. A submitted
// number the handler refuses, or brings into its range, is marked on the
// field with the handler's text until the text is edited or the field
// shows another value.
class InspectorNumberField : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorNumberField(QWidget* parent = nullptr);

    void setLabel(const QString& text);
    void setValue(double value, const QString& scope = {});
    // A handler that takes every number.
    void setHandler(std::function<void(double)> handler);
    // A handler that may refuse a number or bring it into range, saying so.
    void setHandler(std::function<NumberOutcome(double)> handler);

    QLabel* label() const { return label_; }
    QLineEdit* lineEdit() const { return edit_; }
    // The text of the last refusal while it is marked, else empty.
    QString refusal() const;
    // The text of the last clamp while it is marked, else empty.
    QString note() const;

    // Whether the field holds text that it has not taken: typed since it
    // showed its value, and not submitted or not taken when submitted.
    bool hasUnsubmittedText() const;
    // Submits the text as Return does; true when the handler took it, false
    // when it does not read as a number, the field takes nothing or the
    // handler refused it (marked on the field).
    bool submitTypedText();

  private:
    void mark(const NumberOutcome& outcome);

    QLabel* label_;
    QLineEdit* edit_;
    QLabel* refusal_;
    std::function<NumberOutcome(double)> handler_;
    std::optional<QString> identity_;
    // The text of the value shown, or the typed text last taken.
    QString takenText_;
    bool refused_ = false;
};

// A labelled one-line text field; submits the text unchanged on Return only,
// leaving the field keeps it unsubmitted. A text changed from outside, or
// another object (`scope`, as for the number field), resets it. A text the
// handler refuses is marked on the field with the reason, as for the number
// field.
class InspectorTextField : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorTextField(QWidget* parent = nullptr);

    void setLabel(const QString& text);
    void setText(const QString& text, const QString& scope = {});
    // A handler that takes every text.
    void setHandler(std::function<void(const QString&)> handler);
    // A handler that may refuse a text, saying why.
    void setHandler(std::function<NumberRefusal(const QString&)> handler);

    QLabel* label() const { return label_; }
    QLineEdit* lineEdit() const { return edit_; }
    // The reason of the last refusal while it is marked, else empty.
    QString refusal() const;

    // As for the number field: text typed and not taken, and its submission
    // as Return does, true when the handler took it.
    bool hasUnsubmittedText() const;
    bool submitTypedText();

  private:
    QLabel* label_;
    QLineEdit* edit_;
    QLabel* refusal_;
    std::function<NumberRefusal(const QString&)> handler_;
    std::optional<QString> identity_;
    // The text shown from outside, or the typed text last taken.
    QString takenText_;
};

// A check box that reports only the user's clicks. A click the handler
// refuses puts the box back and says why under it, until the next click or
// until the box shows another state.
class InspectorCheckBox : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorCheckBox(QWidget* parent = nullptr);

    // `labelFirst` draws the label before the box (a switch row).
    void setup(const QString& text, bool checked, bool enabled, bool labelFirst = false);
    void setHandler(std::function<void(bool)> handler);
    // A handler that may refuse a click, saying why.
    void setHandler(std::function<NumberRefusal(bool)> handler);
    QCheckBox* checkBox() const { return box_; }
    // The reason of the last refusal while it is shown, else empty.
    QString refusal() const;

  private:
    QCheckBox* box_;
    QLabel* refusal_;
    std::function<NumberRefusal(bool)> handler_;
    bool enabled_ = true;
};

// A push button that calls its handler; without a handler it is disabled.
class InspectorButton : public QPushButton {
    Q_OBJECT
  public:
    explicit InspectorButton(QWidget* parent = nullptr);

    // `filled` is the primary style; otherwise an outlined button.
    void setup(const QString& text, bool filled, std::function<void()> handler);

  private:
    std::function<void()> handler_;
};

// A labelled drop-down of (text, value) items.
class InspectorComboField : public QWidget {
    Q_OBJECT
  public:
    struct Item {
        QString text;
        QString value;
        bool enabled = true;
        bool operator==(const Item&) const = default;
    };

    explicit InspectorComboField(QWidget* parent = nullptr);

    void setup(const QString& label, const std::vector<Item>& items, const QString& current);
    void setHandler(std::function<void(const QString&)> handler);
    // A handler that may refuse a choice, saying why: the drop-down goes
    // back to the value it showed and the reason shows under it, until the
    // next choice or until it shows another value.
    void setHandler(std::function<NumberRefusal(const QString&)> handler);
    QComboBox* comboBox() const { return combo_; }
    QLabel* label() const { return label_; }
    QString currentValue() const;
    // The reason of the last refusal while it is shown, else empty.
    QString refusal() const;

  private:
    QLabel* label_;
    QComboBox* combo_;
    QLabel* refusal_;
    std::vector<Item> items_;
    // The value shown from outside.
    QString shown_;
    std::function<NumberRefusal(const QString&)> handler_;
};

// A caption over a horizontal slider of real values from `min` to `max` in
// steps of `step`; reports every move.
class InspectorSlider : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorSlider(QWidget* parent = nullptr);

    void setup(const QString& caption, double min, double max, double step, double value,
               const QString& valueText = {});
    void setHandler(std::function<void(double)> handler);
    QSlider* slider() const { return slider_; }
    QLabel* caption() const { return caption_; }

  private:
    QLabel* caption_;
    QLabel* valueLabel_;
    QSlider* slider_;
    double min_ = 0;
    double step_ = 1;
    std::function<void(double)> handler_;
};

// The colour editor: label, swatch and "#AARRGGBB" text, a hexadecimal
// field, and twenty preset swatches.
class InspectorColorEditor : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorColorEditor(QWidget* parent = nullptr);

    void setup(const QString& label, std::uint32_t color, const QString& scope = {});
    void setHandler(std::function<void(std::uint32_t)> handler);

    InspectorTextField* hexField() const { return hexField_; }
    QLabel* hexLabel() const { return hexLabel_; }
    const std::vector<QToolButton*>& presetButtons() const { return presets_; }

  private:
    void choose(std::uint32_t color);

    QLabel* label_;
    QFrame* swatch_;
    QLabel* hexLabel_;
    InspectorTextField* hexField_;
    std::vector<QToolButton*> presets_;
    std::function<void(std::uint32_t)> handler_;
};

// A section that opens and closes under its header; closed or open at
// first as its builder says, then as the user leaves it.
class InspectorCollapsible : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorCollapsible(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setOpen(bool open);
    bool isOpen() const;
    QToolButton* header() const { return header_; }
    QVBoxLayout* bodyLayout() const { return bodyLayout_; }

  private:
    QToolButton* header_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
};

// A plain container whose children are laid out in a row or a column.
class InspectorBox : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorBox(QWidget* parent = nullptr);
    void setHorizontal(bool horizontal);
    QBoxLayout* boxLayout() const { return layout_; }

  private:
    QBoxLayout* layout_;
};

}  // namespace quarv
