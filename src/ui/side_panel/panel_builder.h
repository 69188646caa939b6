#pragma once

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "ui/side_panel/panel_inputs.h"
#include "ui/widgets/panel_fields.h"

namespace quarv {

// Lays out one tab of the inspector from the current inputs while keeping
// its widgets alive between passes. Every control is asked for by a key that
// is stable for as long as the control means the same thing; a widget whose
// key comes back is reused and updated in place (so typed text, focus and
// open sections survive), one whose key is not asked for again is deleted
// at the end of the pass. Changing the key on purpose gives a fresh widget:
// that is how a section is reset to its initial open state. A container's
// layout is filled again at the end of the pass only when its sequence of
// widgets changed, so a pass that changes values alone lays nothing out.
class InspectorBuilder {
  public:
    // `layout` is the tab's column; it belongs to `host`.
    InspectorBuilder(QWidget* host, QBoxLayout* layout);

    void begin(const InspectorInputs& inputs);
    void finish();

    const InspectorInputs& inputs() const { return *inputs_; }

    // What the values of the fields taken next belong to: the active plateau
    // of the open document (the default at each pass), or the selected
    // shapes on it. Text typed into a field and not submitted stays only
    // while that object stays.
    enum class FieldScope { plateau, selection };
    void setFieldScope(FieldScope scope);
    bool english() const { return inputs_->isEnglish; }
    QString tr(const char* fr, const char* en) const;

    // The key the page attached to a guided-tutorial target, or an empty text.
    QString guidedKey(GuidedTarget target) const;
    void attachGuidedKey(QWidget* widget, GuidedTarget target) const;

    // The widget kept under `key`, created on first use, appended to the
    // container in use.
    template <typename W>
    W* take(const QString& key) {
        W* widget = nullptr;
        auto found = pool_.find(key);
        if (found != pool_.end() && found->second) {
            widget = qobject_cast<W*>(found->second.data());
        }
        if (widget == nullptr) {
            if (found != pool_.end() && found->second) {
                retire(found->second.data());
            }
            widget = new W(host_);
            pool_[key] = widget;
        }
        used_.insert(key);
        place(widget);
        return widget;
    }

    // Children taken between `enter` and `leave` go into `layout`.
    void enter(QBoxLayout* layout);
    void leave();

    QLabel* sectionTitle(const QString& key, const QString& text);
    QLabel* smallText(const QString& key, const QString& text, const QString& role = "small");
    QFrame* divider(const QString& key);
    InspectorNumberField* number(const QString& key, const QString& label, double value,
                                 std::function<void(double)> handler, GuidedTarget target = {});
    // A number field whose handler may refuse a value, saying why.
    InspectorNumberField* number(const QString& key, const QString& label, double value,
                                 std::function<NumberOutcome(double)> handler,
                                 GuidedTarget target = {});
    InspectorTextField* text(const QString& key, const QString& label, const QString& value,
                             std::function<void(const QString&)> handler, GuidedTarget target = {});
    // A text field whose handler may refuse a text, saying why.
    InspectorTextField* text(const QString& key, const QString& label, const QString& value,
                             std::function<NumberRefusal(const QString&)> handler,
                             GuidedTarget target = {});
    InspectorCheckBox* check(const QString& key, const QString& label, bool checked,
                             std::function<void(bool)> handler, bool enabled = true,
                             GuidedTarget target = {}, bool labelFirst = false);
    // A check box whose handler may refuse a click, saying why.
    InspectorCheckBox* check(const QString& key, const QString& label, bool checked,
                             std::function<NumberRefusal(bool)> handler);
    InspectorButton* button(const QString& key, const QString& label, bool filled,
                            std::function<void()> handler, GuidedTarget target = {});
    InspectorComboField* combo(const QString& key, const QString& label,
                               const std::vector<InspectorComboField::Item>& items,
                               const QString& current, std::function<void(const QString&)> handler,
                               GuidedTarget target = {});
    // A drop-down whose handler may refuse a choice, saying why.
    InspectorComboField* combo(const QString& key, const QString& label,
                               const std::vector<InspectorComboField::Item>& items,
                               const QString& current,
                               std::function<NumberRefusal(const QString&)> handler);
    InspectorSlider* slider(const QString& key, const QString& caption, double min, double max,
                            double step, double value, std::function<void(double)> handler,
                            const QString& valueText = {});
    InspectorColorEditor* colorEditor(const QString& key, const QString& label, std::uint32_t color,
                                      std::function<void(std::uint32_t)> handler);
    // A collapsible section; `initiallyOpen` counts only when the key is new.
    InspectorCollapsible* collapsible(const QString& key, const QString& title, bool initiallyOpen,
                                      GuidedTarget target = {});
    // A row or column box to group children.
    InspectorBox* box(const QString& key, bool horizontal, GuidedTarget target = {});
    void addStretch();

    // Takes a widget out of its container and deletes it once control
    // returns to the event loop, its signals silenced meanwhile.
    static void retire(QWidget* widget);

  private:
    QBoxLayout* currentLayout() const { return layouts_.back(); }
    // Appends a widget (nullptr: a stretch) to the current layout's plan.
    void place(QWidget* widget);
    // Fills again the layouts whose plan differs from what they hold.
    void applyPlans();
    void clearLayout(QBoxLayout* layout);

    QWidget* host_;
    QBoxLayout* root_;
    const InspectorInputs* inputs_ = nullptr;
    QString plateauScope_;
    QString selectionScope_;
    QString scope_;
    std::vector<QBoxLayout*> layouts_;
    std::map<QString, QPointer<QWidget>> pool_;
    std::set<QString> used_;
    // What each layout entered in this pass is to hold, in order of entry.
    std::vector<std::pair<QBoxLayout*, std::vector<QWidget*>>> plans_;
};

}  // namespace quarv
