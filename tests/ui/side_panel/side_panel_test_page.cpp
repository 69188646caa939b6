/*
 * Wires an inspector panel to a real controller, tool library and undo history, and offers helpers
 * that find its widgets by text and operate them like a user. An edit travels from a field to a
 * command handler, then to the controller, whose notification reaches the page's listener. The
 * listener records history first and then gives the panel newly built inputs. Tests that change
 * the document directly must notify the controller, or neither history nor panel follows.
 */
#include "ui/side_panel/side_panel_test_page.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include "cam/gcode_export_plan.h"
#include "document/history_snapshot_encoder.h"
#include "document/project_reader.h"
#include "page/page_inputs.h"
#include "shapes/shape_item.h"

namespace quarv::testing {

namespace {

// Children still in use: retired widgets lose their parent at once.
template <typename W>
QList<W*> liveChildren(QWidget* root) {
    // The search covers the whole subtree and includes hidden widgets, so fields on tabs that are
    // not on show are found too.
    return root->findChildren<W*>();
}

}  // namespace

// The history reads snapshots from doc and restores through its reader, so doc has to be declared
// before history in the class.
InspectorTestPage::InspectorTestPage()
    : history(controllerSnapshots(doc.controller),
              [this](const Json& snapshot) { doc.reader.loadProjectFromMap(snapshot); }) {
    // The handlers copy this pointer into doc, and others capture the page itself, so the page
    // must stay where it was built for as long as they can run.
    EditorController* c = &doc.controller;
    commands.onWorkAreaChanged = [c](QSizeF size) { c->setWorkArea(size); };
    commands.onPlateThicknessChanged = [c](double v) { c->setPlateThicknessMm(v); };
    commands.onGridStepChanged = [c](double v) { c->setGridStepMm(v); };
    commands.onShowGridChanged = [c](bool on) { c->setShowGrid(on); };
    commands.onContourFillColorChanged = [c](std::uint32_t color) {
        c->setContourFillColor(color);
    };
    // As the page: the edit names the shapes it changed.
    commands.onChanged = [this, c] { c->refreshShapes(commands.lastEdited); };
    commands.onDeleteSelected = [c] { c->deleteSelected(); };
    ToolLibrary* tools = &doc.tools;
    commands.onApplyToolPreset = [tools](const ShapeList& shapes,
                                         const std::optional<QString>& id) {
        tools->applyPresetToShapes(shapes, id);
    };
    // The counter goes up even when the move changes nothing, so a test can tell a missing call
    // from a move without effect. Listeners are told only of a real change.
    commands.onReorderExecution = [this](int oldIndex, int newIndex) {
        ++reorderCalls;
        if (moveInExecutionOrder(doc.controller.document.executionOrderShapeIds, orderedShapes(),
                                 oldIndex, newIndex)) {
            doc.controller.notifyListeners();
        }
    };
    // Sets the starting point of the history before the listener exists, so that the first
    // recorded change is compared with the fresh document.
    history.resetHistory();
    // Runs on each notification, often while a panel field is still handling its edit, so
    // setInputs must cope with being called from inside a handler.
    listener_ = doc.controller.addListener([this] {
        history.recordHistoryChangeIfNeeded();
        // The snapshot looked at the named shapes alone: it is still the
        // whole document's text.
        EXPECT_EQ(history.currentSnapshot().text(), doc.snapshot());
        panel.setInputs(buildInputs());
    });
    // The listener has not run yet, so the first fill is done here. A test sets adjust after
    // construction, so it takes effect from the next notification on.
    panel.setInputs(buildInputs());
}

// Runs before the members are destroyed, so no notification can reach the panel or history while
// they are being torn down.
InspectorTestPage::~InspectorTestPage() {
    doc.controller.removeListener(listener_);
}

// Notifies once, after the shape is in the list, the execution order and the selection, so the
// listener never sees a shape without its place in the order.
void InspectorTestPage::add(const ShapePtr& shape) {
    doc.controller.shapes().push_back(shape);
    doc.controller.document.executionOrderShapeIds.push_back(shape->id());
    doc.controller.view.selection = {shape};
    doc.controller.notifyListeners();
}

// An empty list clears the selection.
void InspectorTestPage::selectOnly(const ShapeList& shapes) {
    doc.controller.view.selection = shapes;
    doc.controller.notifyListeners();
}

// Returns null when no shape has that id.
ShapePtr InspectorTestPage::shapeById(const QString& id) const {
    for (const ShapePtr& shape : doc.controller.shapes()) {
        if (shape->id() == id) {
            return shape;
        }
    }
    return nullptr;
}

ShapeList InspectorTestPage::orderedShapes() const {
    return orderShapesForExecution(doc.controller.shapes(),
                                   doc.controller.document.executionOrderShapeIds);
}

InspectorInputs InspectorTestPage::buildInputs() const {
    InspectorPageState state;
    // This method is const but the page state takes a mutable pointer. The panel is given the
    // address of the member, not of a copy.
    state.commands = const_cast<FakeInspectorCommands*>(&commands);
    InspectorInputs in = makeInspectorInputs(doc.controller, orderedShapes(), state);
    // Runs last, so a test's changes win over the values built from the controller. Calling an
    // empty std::function would throw, hence the check.
    if (adjust) {
        adjust(in);
    }
    return in;
}

// The whole label must match, in the language now shown. The first match wins, and null means
// there is none, so callers assert before using it.
InspectorNumberField* numberField(QWidget* root, const QString& label) {
    for (auto* field : liveChildren<InspectorNumberField>(root)) {
        if (field->label()->text() == label) {
            return field;
        }
    }
    return nullptr;
}

InspectorTextField* textField(QWidget* root, const QString& label) {
    for (auto* field : liveChildren<InspectorTextField>(root)) {
        if (field->label()->text() == label) {
            return field;
        }
    }
    return nullptr;
}

InspectorComboField* comboField(QWidget* root, const QString& label) {
    for (auto* field : liveChildren<InspectorComboField>(root)) {
        if (field->label()->text() == label) {
            return field;
        }
    }
    return nullptr;
}

// Compares the text of the box itself, not a separate label beside it.
QCheckBox* checkBox(QWidget* root, const QString& text) {
    for (auto* box : liveChildren<QCheckBox>(root)) {
        if (box->text() == text) {
            return box;
        }
    }
    return nullptr;
}

// Classes derived from QPushButton match as well.
QPushButton* pushButton(QWidget* root, const QString& text) {
    for (auto* button : liveChildren<QPushButton>(root)) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Finds hidden labels too, so a hit does not prove that the text is visible.
QLabel* labelWithText(QWidget* root, const QString& text) {
    for (auto* label : liveChildren<QLabel>(root)) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

bool hasText(QWidget* root, const QString& text) {
    return labelWithText(root, text) != nullptr;
}

// Selecting everything first makes the keys replace the old text. An empty text sends no keys, so
// Return then submits what the field already held; clear the field first to submit nothing.
void typeAndSubmit(InspectorNumberField* field, const QString& text) {
    QLineEdit* edit = field->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void typeAndSubmit(InspectorTextField* field, const QString& text) {
    QLineEdit* edit = field->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void chooseItem(InspectorComboField* field, const QString& text) {
    QComboBox* combo = field->comboBox();
    const int index = combo->findText(text);
    // In a helper this assertion leaves only chooseItem, so the calling test goes on after the
    // failure. findText gives -1 for an unknown text.
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
    // signal is sent by hand after the index is set.
    emit combo->activated(index);
}

}  // namespace quarv::testing
