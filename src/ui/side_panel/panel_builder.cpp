#include "ui/side_panel/panel_builder.h"

namespace quarv {

InspectorBuilder::InspectorBuilder(QWidget* host, QBoxLayout* layout)
    : host_(host), root_(layout) {}

void InspectorBuilder::begin(const InspectorInputs& inputs) {
    inputs_ = &inputs;
    used_.clear();
    cleared_.clear();
    layouts_.clear();
    enter(root_);
}

void InspectorBuilder::finish() {
    for (auto it = pool_.begin(); it != pool_.end();) {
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

QString InspectorBuilder::tr(const char* fr, const char* en) const {
    return QString::fromUtf8(english() ? en : fr);
}

QString InspectorBuilder::guidedKey(GuidedTarget target) const {
    return target && inputs_->guidedKeys ? inputs_->guidedKeys->key(*target) : QString();
}

void InspectorBuilder::attachGuidedKey(QWidget* widget, GuidedTarget target) const {
    // A reused widget may have stood for another target (or none) before.
    const QString key = guidedKey(target);
    setGuidedKeys(widget, key.isEmpty() ? QStringList() : QStringList{key});
}

void InspectorBuilder::enter(QBoxLayout* layout) {
    if (cleared_.insert(layout).second) {
        clearLayout(layout);
    }
    layouts_.push_back(layout);
}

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
    field->setValue(value);
    field->setHandler(std::move(handler));
    attachGuidedKey(field, target);
    return field;
}

InspectorTextField* InspectorBuilder::text(const QString& key, const QString& label,
                                           const QString& value,
                                           std::function<void(const QString&)> handler,
                                           GuidedTarget target) {
    auto* field = take<InspectorTextField>(key);
    field->setLabel(label);
    field->setText(value);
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
    editor->setup(label, color);
    editor->setHandler(std::move(handler));
    return editor;
}

InspectorCollapsible* InspectorBuilder::collapsible(const QString& key, const QString& title,
                                                    bool initiallyOpen, GuidedTarget target) {
    const bool isNew = pool_.find(key) == pool_.end();
    auto* section = take<InspectorCollapsible>(key);
    section->setTitle(title);
    if (isNew) {
        section->setOpen(initiallyOpen);
    }
    attachGuidedKey(section, target);
    return section;
}

InspectorBox* InspectorBuilder::box(const QString& key, bool horizontal, GuidedTarget target) {
    auto* box = take<InspectorBox>(key);
    box->setHorizontal(horizontal);
    attachGuidedKey(box, target);
    return box;
}

void InspectorBuilder::addStretch() {
    currentLayout()->addStretch(1);
}

}  // namespace quarv
