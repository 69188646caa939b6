/*
 * Runs a layout pass in two phases: calls between `begin` and `finish` fetch or create widgets,
 * update them at once and record their place in a plan per layout; `finish` then compares the
 * plans with the real layouts, refills those that differ and retires what went unused. The pool of
 * widgets by key outlives the pass, while the used keys, plans and layout stack start afresh.
 * Helpers that read the inputs work only between the two calls. Containers nest through `enter`
 * and `leave`, which must pair up.
 */
#include "ui/side_panel/panel_builder.h"

#include <algorithm>

namespace quarv {

// Nothing is placed yet: `begin` must run before the first control is asked for, as it supplies
// both the inputs and the first layout on the stack.
InspectorBuilder::InspectorBuilder(QWidget* host, QBoxLayout* layout)
    : host_(host), root_(layout) {}

void InspectorBuilder::begin(const InspectorInputs& inputs) {
    // Only the address is kept, so the inputs object must stay alive until `finish` clears the
    // pointer.
    inputs_ = &inputs;
    // Scopes are plain strings. With serial 3, plateau "p1" and shapes "a" and "b" selected, the
    // plateau scope is "3/p1" and the selection scope "3/p1/a/b". With no active plateau the part
    // after the slash is empty.
    plateauScope_ = QString::number(inputs.documentSerial) + QLatin1Char('/') +
                    inputs.activePlateauId.value_or(QString());
    selectionScope_ = plateauScope_;
    // The ids are joined in selection order, so the same shapes in another order give another
    // scope. A null shape adds a slash with nothing after it.
    for (const ShapePtr& shape : inputs.selectedShapes) {
        selectionScope_ += QLatin1Char('/') + (shape ? shape->id() : QString());
    }
    scope_ = plateauScope_;
    used_.clear();
    plans_.clear();
    layouts_.clear();
    // The root stays at the bottom of the stack for the whole pass, so controls taken outside any
    // nested container land in the tab's own column.
    enter(root_);
}

void InspectorBuilder::finish() {
    // Plans are applied before anything is retired: a widget still in use may sit inside a
    // container that is going away, and refilling its new layout moves it out before that
    // container is deleted with its children.
    applyPlans();
    for (auto it = pool_.begin(); it != pool_.end();) {
        // An entry goes when its key was not asked for in this pass, or when its widget was
        // already destroyed elsewhere and the `QPointer` reads null; only a live widget needs
        // retiring.
        if (used_.count(it->first) == 0 || !it->second) {
            if (it->second) {
                retire(it->second.data());
            }
            it = pool_.erase(it);
        } else {
            ++it;
        }
    }
    layouts_.clear();
    inputs_ = nullptr;
}

// Affects only the fields taken after the call, since the scope is handed over with each value;
// fields taken earlier in the pass keep the one they got.
void InspectorBuilder::setFieldScope(FieldScope scope) {
    scope_ = scope == FieldScope::selection ? selectionScope_ : plateauScope_;
}

QString InspectorBuilder::tr(const char* fr, const char* en) const {
    return QString::fromUtf8(english() ? en : fr);
}

// An empty target is tested first, so it yields an empty text without touching the inputs. A page
// that supplies no key table gives the same result.
QString InspectorBuilder::guidedKey(GuidedTarget target) const {
    return target && inputs_->guidedKeys ? inputs_->guidedKeys->key(*target) : QString();
}

void InspectorBuilder::attachGuidedKey(QWidget* widget, GuidedTarget target) const {
    // A reused widget may have stood for another target (or none) before.
    const QString key = guidedKey(target);
    setGuidedKeys(widget, key.isEmpty() ? QStringList() : QStringList{key});
}

// The plan is created on entry, not with the first child, so a container entered and left without
// children is still compared and emptied of its old ones. Entering the same layout again in a pass
// continues its plan instead of starting a second one.
void InspectorBuilder::enter(QBoxLayout* layout) {
    const bool known = std::any_of(plans_.begin(), plans_.end(),
                                   [layout](const auto& plan) { return plan.first == layout; });
    if (!known) {
        plans_.emplace_back(layout, std::vector<QWidget*>());
    }
    layouts_.push_back(layout);
}

// The plan is looked up by layout on each call, because plans from nested containers may have been
// added since, which can move the vector's elements. The real layout is left untouched until
// `applyPlans`.
void InspectorBuilder::place(QWidget* widget) {
    QBoxLayout* layout = currentLayout();
    for (auto& [planned, widgets] : plans_) {
        if (planned == layout) {
            widgets.push_back(widget);
            return;
        }
    }
}

namespace {

// Order counts as well as membership. A plan of {A, nullptr} matches a layout holding A with
// stretch 0 followed by a spacer with stretch 1, which is just what `applyPlans` produces; A and B
// swapped is a mismatch.
bool holdsExactly(QBoxLayout* layout, const std::vector<QWidget*>& widgets) {
    if (layout->count() != static_cast<int>(widgets.size())) {
        return false;
    }
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        QWidget* wanted = widgets[static_cast<std::size_t>(i)];
        const bool same = wanted != nullptr
                              ? item->widget() == wanted && layout->stretch(i) == 0
                              : item->spacerItem() != nullptr && layout->stretch(i) == 1;
        if (!same) {
            return false;
        }
    }
    return true;
}

}  // namespace

void InspectorBuilder::applyPlans() {
    // Every changed layout is emptied before any is filled, so that a widget
    // moving between containers is never in two layouts at once.
    std::vector<const std::pair<QBoxLayout*, std::vector<QWidget*>>*> changed;
    for (const auto& plan : plans_) {
        if (!holdsExactly(plan.first, plan.second)) {
            changed.push_back(&plan);
        }
    }
    // `changed` points into `plans_`, so no plan may be added or removed until both loops are
    // done.
    for (const auto* plan : changed) {
        clearLayout(plan->first);
    }
    for (const auto* plan : changed) {
        for (QWidget* widget : plan->second) {
            if (widget != nullptr) {
                plan->first->addWidget(widget);
            } else {
                plan->first->addStretch(1);
            }
        }
    }
    plans_.clear();
}

// Must match an earlier `enter`; one call too many would drop the root and leave `currentLayout`
// reading an empty stack.
void InspectorBuilder::leave() {
    layouts_.pop_back();
}

void InspectorBuilder::clearLayout(QBoxLayout* layout) {
    // Only the layout items go; the widgets stay for reuse or retirement.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item;
    }
}

void InspectorBuilder::retire(QWidget* widget) {
    // The widget may be the sender of the signal that led to this pass, so
    // it is detached now and deleted once control returns to the event loop.
    // Its signals are silenced first: losing focus while it goes must not
    // submit text typed for a control that no longer applies.
    widget->blockSignals(true);
    // Blocking applies to one object at a time, so an editor nested inside a composite field would
    // still emit if only the outer widget were silenced.
    for (QObject* child : widget->findChildren<QObject*>()) {
        child->blockSignals(true);
    }
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QLabel* InspectorBuilder::sectionTitle(const QString& key, const QString& text) {
    QLabel* label = take<QLabel>(key);
    label->setText(text);
    label->setProperty("role", "sectionTitle");
    label->setWordWrap(true);
    label->setContentsMargins(0, 6, 0, 0);
    return label;
}

QLabel* InspectorBuilder::smallText(const QString& key, const QString& text, const QString& role) {
    QLabel* label = take<QLabel>(key);
    label->setText(text);
    label->setWordWrap(true);
    // A style sheet that selects on a dynamic property is not evaluated again when the property
    // changes, so the label is unpolished and polished by hand. The comparison spares reused
    // labels with an unchanged role that work on each pass.
    if (label->property("role").toString() != role) {
        label->setProperty("role", role);
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
    return label;
}

QFrame* InspectorBuilder::divider(const QString& key) {
    QFrame* line = take<QFrame>(key);
    line->setFrameShape(QFrame::HLine);
    line->setProperty("role", "divider");
    return line;
}

InspectorNumberField* InspectorBuilder::number(const QString& key, const QString& label,
                                               double value, std::function<void(double)> handler,
                                               GuidedTarget target) {
    auto* field = take<InspectorNumberField>(key);
    field->setLabel(label);
    // The value is passed with its scope so that the field can tell a new value for the same
    // object from a switch to another object.
    field->setValue(value, scope_);
    field->setHandler(std::move(handler));
    attachGuidedKey(field, target);
    return field;
}

InspectorNumberField* InspectorBuilder::number(const QString& key, const QString& label,
                                               double value,
                                               std::function<NumberOutcome(double)> handler,
                                               GuidedTarget target) {
    auto* field = take<InspectorNumberField>(key);
    field->setLabel(label);
    field->setValue(value, scope_);
    field->setHandler(std::move(handler));
    attachGuidedKey(field, target);
    return field;
}

InspectorTextField* InspectorBuilder::text(const QString& key, const QString& label,
                                           const QString& value,
                                           std::function<void(const QString&)> handler,
                                           GuidedTarget target) {
    std::function<NumberRefusal(const QString&)> taking;
    // An empty handler stays empty instead of being wrapped: the wrapper would look like a usable
    // handler and throw `std::bad_function_call` when called.
    if (handler) {
        taking = [handler = std::move(handler)](const QString& text) -> NumberRefusal {
            handler(text);
            // No refusal: a handler that returns nothing accepts whatever text it is given.
            return std::nullopt;
        };
    }
    // The type of `taking` selects the overload with refusals; passing a handler that returns void
    // would call this same overload again.
    return this->text(key, label, value, std::move(taking), target);
}

InspectorTextField* InspectorBuilder::text(const QString& key, const QString& label,
                                           const QString& value,
                                           std::function<NumberRefusal(const QString&)> handler,
                                           GuidedTarget target) {
    auto* field = take<InspectorTextField>(key);
    field->setLabel(label);
    field->setText(value, scope_);
    field->setHandler(std::move(handler));
    attachGuidedKey(field, target);
    return field;
}

InspectorCheckBox* InspectorBuilder::check(const QString& key, const QString& label, bool checked,
                                           std::function<void(bool)> handler, bool enabled,
                                           GuidedTarget target, bool labelFirst) {
    auto* box = take<InspectorCheckBox>(key);
    box->setHandler(std::move(handler));
    box->setup(label, checked, enabled, labelFirst);
    attachGuidedKey(box, target);
    return box;
}

InspectorCheckBox* InspectorBuilder::check(const QString& key, const QString& label, bool checked,
                                           std::function<NumberRefusal(bool)> handler) {
    auto* box = take<InspectorCheckBox>(key);
    box->setHandler(std::move(handler));
    // This variant has no `enabled` parameter: the box is enabled on each pass.
    box->setup(label, checked, true);
    return box;
}

InspectorButton* InspectorBuilder::button(const QString& key, const QString& label, bool filled,
                                          std::function<void()> handler, GuidedTarget target) {
    auto* button = take<InspectorButton>(key);
    button->setup(label, filled, std::move(handler));
    attachGuidedKey(button, target);
    return button;
}

InspectorComboField* InspectorBuilder::combo(const QString& key, const QString& label,
                                             const std::vector<InspectorComboField::Item>& items,
                                             const QString& current,
                                             std::function<void(const QString&)> handler,
                                             GuidedTarget target) {
    auto* combo = take<InspectorComboField>(key);
    combo->setup(label, items, current);
    combo->setHandler(std::move(handler));
    attachGuidedKey(combo, target);
    return combo;
}

InspectorComboField* InspectorBuilder::combo(const QString& key, const QString& label,
                                             const std::vector<InspectorComboField::Item>& items,
                                             const QString& current,
                                             std::function<NumberRefusal(const QString&)> handler) {
    auto* combo = take<InspectorComboField>(key);
    combo->setup(label, items, current);
    combo->setHandler(std::move(handler));
    return combo;
}

InspectorSlider* InspectorBuilder::slider(const QString& key, const QString& caption, double min,
                                          double max, double step, double value,
                                          std::function<void(double)> handler,
                                          const QString& valueText) {
    auto* slider = take<InspectorSlider>(key);
    slider->setup(caption, min, max, step, value, valueText);
    slider->setHandler(std::move(handler));
    return slider;
}

InspectorColorEditor* InspectorBuilder::colorEditor(const QString& key, const QString& label,
                                                    std::uint32_t color,
                                                    std::function<void(std::uint32_t)> handler) {
    auto* editor = take<InspectorColorEditor>(key);
    editor->setup(label, color, scope_);
    editor->setHandler(std::move(handler));
    return editor;
}

InspectorCollapsible* InspectorBuilder::collapsible(const QString& key, const QString& title,
                                                    bool initiallyOpen, GuidedTarget target) {
    // Must be read before `take`, which adds the key to the pool and would make each section look
    // known. On later passes the open state is left as the user set it.
    const bool isNew = pool_.find(key) == pool_.end();
    auto* section = take<InspectorCollapsible>(key);
    section->setTitle(title);
    if (isNew) {
        section->setOpen(initiallyOpen);
    }
    attachGuidedKey(section, target);
    return section;
}

// The box itself joins the container in use; its children go inside only if the caller then enters
// the box's layout. The direction is set on each pass, so one key can switch between row and
// column.
InspectorBox* InspectorBuilder::box(const QString& key, bool horizontal, GuidedTarget target) {
    auto* box = take<InspectorBox>(key);
    box->setHorizontal(horizontal);
    attachGuidedKey(box, target);
    return box;
}

void InspectorBuilder::addStretch() {
    // A null entry stands for the stretch. It has no key and no pooled widget; the spacer is made
    // anew whenever its layout is refilled.
    place(nullptr);
}

}  // namespace quarv
