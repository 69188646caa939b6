#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <memory>

#include "document/project_fixture.h"
#include "document/undo_history.h"
#include "ui/side_panel/fake_panel_commands.h"
#include "ui/side_panel/side_panel.h"
#include "ui/widgets/panel_fields.h"

namespace quarv::testing {

// Stands in for the editor page around an inspector: a real controller, tool
// library and undo history, the commands the page offers, one listener that
// records history and hands the panel fresh inputs after every notification,
// as the page does.
class InspectorTestPage {
  public:
    InspectorTestPage();
    ~InspectorTestPage();

    // Adds shapes to the active plateau (and to the execution order), selects
    // the last one and notifies.
    void add(const ShapePtr& shape);
    void selectOnly(const ShapeList& shapes);
    ShapePtr shapeById(const QString& id) const;

    // What the page would hand the inspector now, built as the page builds
    // it; tests may adjust it.
    InspectorInputs buildInputs() const;
    // The active plateau's shapes in execution order.
    ShapeList orderedShapes() const;

    DocumentFixture doc;
    UndoHistory history;
    // Carried to the controller, tool library and execution order; tests may
    // replace or drop handlers.
    FakeInspectorCommands commands;
    InspectorPanel panel;
    // Applied to the inputs of every rebuild (extra page state of a test).
    std::function<void(InspectorInputs&)> adjust;
    int reorderCalls = 0;

  private:
    int listener_ = 0;
};

// Widgets of the panel, found by their visible label text among the
// children of `root` that are still in use.
InspectorNumberField* numberField(QWidget* root, const QString& label);
InspectorTextField* textField(QWidget* root, const QString& label);
InspectorComboField* comboField(QWidget* root, const QString& label);
QCheckBox* checkBox(QWidget* root, const QString& text);
QPushButton* pushButton(QWidget* root, const QString& text);
QLabel* labelWithText(QWidget* root, const QString& text);
bool hasText(QWidget* root, const QString& text);

// Types `text` into the field's line edit with real key events and presses
// Return.
void typeAndSubmit(InspectorNumberField* field, const QString& text);
void typeAndSubmit(InspectorTextField* field, const QString& text);
// Chooses the item with that text with the keyboard-less activation path of
// a real user (the combo's activated signal).
void chooseItem(InspectorComboField* field, const QString& text);

}  // namespace quarv::testing
