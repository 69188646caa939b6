/*
 * Shows the preset library as a table and turns clicks into calls on the hooks. refresh() fills
 * rows_ from the library hook, sorts it and rebuilds the table so that table row n shows rows_[n];
 * clickCell(), editRow() and deleteRow() index rows_ on that basis. A change follows one path: ask
 * the user through a hook, hand the answer to the save, remove or default hook, then refresh().
 * For number cells, numberSpec() decides whether and in what range a value can be edited,
 * numberOf() reads it and changeOf() writes it.
 */
#include "ui/dialogs/tool_library_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shapes/shape_limits.h"
#include "ui/material_icon.h"
#include "ui/widgets/panel_fields.h"

namespace quarv {
namespace {

// These are AARRGGBB values. The row colour has alpha 0x10, 16 of 255 or about 6 %, so the laser
// tint stays faint behind the text. They go through QColor::fromRgba because the plain
// QColor(QRgb) constructor drops the alpha.
constexpr QRgb kStarColor = 0xFFEAB308;
constexpr QRgb kLaserRowColor = 0x10EF4444;
constexpr QRgb kLaserTextColor = 0xFFB91C1C;
constexpr QRgb kMillingTextColor = 0xFF0F766E;

// The order must follow ToolLibraryDialog::Column, since cells are placed by that enum. The
// array's size also sets the table's column count.
const char* const kHeaders[] = {"Defaut",           "Type",   "Nom",     "Diam (mm)",
                                "RPM / Puiss. (%)", "Avance", "Plongee", "Recouv. (%)",
                                "Prof. passe",      "Actions"};

// Gives the sort rank: milling 0, laser 1, V-bit 2. The switch has no default, so a compiler can
// warn about a kind added later; until it gets a case it would rank 2, with the V-bits.
int kindOrder(ToolType kind) {
    switch (kind) {
        case ToolType::milling:
            return 0;
        case ToolType::laser:
            return 1;
        case ToolType::vBit:
            break;
    }
    return 2;
}

// The item is enabled but neither selectable nor editable, so a click reaches cellClicked without
// starting an edit in place. The table owns the item once setItem() takes it.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// Dialog hooks left empty get the real dialogs here. The data hooks have no fallback, and an empty
// std::function throws when called; library and defaultPresetId must be set before construction
// because the refresh() at the end already calls them.
ToolLibraryDialog::ToolLibraryDialog(ToolLibraryDialogHooks hooks, QWidget* parent)
    : QDialog(parent), hooks_(std::move(hooks)) {
    if (!hooks_.askNumber) {
        hooks_.askNumber = [this](const ToolNumberSpec& spec, double current) {
            return ToolNumberDialog::ask(this, spec, current);
        };
    }
    if (!hooks_.askName) {
        hooks_.askName = [this](const QString& current) {
            return ToolNameDialog::ask(this, current);
        };
    }
    if (!hooks_.editPreset) {
        hooks_.editPreset = [this](ToolPresetEditorArguments arguments) {
            return ToolPresetEditorDialog::open(this, std::move(arguments));
        };
    }
    if (!hooks_.confirmDelete) {
        hooks_.confirmDelete = [this](const QString& name) {
            return confirmToolPresetRemoval(this, name);
        };
    }
    setWindowTitle(QStringLiteral("Tableau d'outils"));
    // The width is the parent window's less 48, held to 760..1200. Without a parent it is 1100 -
    // 48 = 1052; a 700 wide window gives 652, raised to 760, and a 1600 wide one gives 1552, cut
    // to 1200.
    const int windowWidth = parent ? parent->window()->width() : 1100;
    resize(std::clamp(windowWidth - 48, 760, 1200), 520);

    auto* root = new QVBoxLayout(this);
    auto* addRow = new QHBoxLayout;
    auto* addMilling = new QPushButton(materialIcon(QStringLiteral("add")),
                                       QStringLiteral("Ajouter usinage"), this);
    connect(addMilling, &QPushButton::clicked, this, [this] { addPreset(ToolType::milling); });
    auto* addLaser = new QPushButton(materialIcon(QStringLiteral("local_fire_department")),
                                     QStringLiteral("Ajouter laser"), this);
    connect(addLaser, &QPushButton::clicked, this, [this] { addPreset(ToolType::laser); });
    addRow->addWidget(addMilling);
    addRow->addWidget(addLaser);
    addRow->addStretch(1);
    root->addLayout(addRow);

    auto* defaultBox = new QFrame(this);
    // The style sheet selects by this name, which keeps the border and background off the labels
    // inside: QLabel is itself a QFrame, so a QFrame selector would match them too.
    defaultBox->setObjectName(QStringLiteral("defaultToolBox"));
    defaultBox->setStyleSheet(QStringLiteral(
        "#defaultToolBox { background: #FEF9C3; border: 1px solid #FDE68A; border-radius: 6px; }"));
    auto* defaultRow = new QHBoxLayout(defaultBox);
    auto* star = new QLabel(defaultBox);
    star->setPixmap(
        materialIcon(QStringLiteral("star"), QColor::fromRgba(kStarColor)).pixmap(20, 20));
    defaultRow->addWidget(star);
    defaultLabel_ = new QLabel(defaultBox);
    defaultLabel_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    defaultRow->addWidget(defaultLabel_, 1);
    clearDefault_ =
        new QPushButton(materialIcon(QStringLiteral("close")), QStringLiteral("Aucun"), defaultBox);
    // An empty id means no default. The refresh afterwards brings the star, the label and this
    // button back in line with the hook.
    connect(clearDefault_, &QPushButton::clicked, this, [this] {
        hooks_.setDefaultPresetId(std::nullopt);
        refresh();
    });
    defaultRow->addWidget(clearDefault_);
    root->addWidget(defaultBox);

    auto* hint =
        new QLabel(QStringLiteral("Astuce: cliquez sur une cellule pour modifier la valeur. "
                                  "Cliquez sur l etoile pour choisir l outil par defaut."),
                   this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #4B5563;"));
    root->addWidget(hint);

    table_ = new QTableWidget(0, std::size(kHeaders), this);
    QStringList headers;
    for (const char* header : kHeaders) {
        headers << QString::fromUtf8(header);
    }
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // Editing in place is off because values change through the dialogs that clickCell() opens,
    // which is where the ranges are applied.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFixedHeight(320);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->horizontalHeader()->setStretchLastSection(true);
    connect(table_, &QTableWidget::cellClicked, this, &ToolLibraryDialog::clickCell);
    root->addWidget(table_);
    root->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    // Closing has nothing left to save, as each change has already gone through a hook.
    connect(buttons->addButton(QStringLiteral("Fermer"), QDialogButtonBox::AcceptRole),
            &QPushButton::clicked, this, &QDialog::accept);
    root->addWidget(buttons);
    // This comes last because refresh() writes to table_, defaultLabel_ and clearDefault_, which
    // must exist by then.
    refresh();
}

// Returns none for a cell that holds no editable number, which is how clickCell() knows to ignore
// it. The kind matters twice: it picks the quantity in the speed column and is passed on to
// toolNumberSpec().
std::optional<ToolNumberSpec> ToolLibraryDialog::numberSpec(Column column,
                                                            const ToolPreset& preset) {
    const bool laser = preset.kind == ToolType::laser;
    switch (column) {
        case diameterColumn: {
            ToolNumberSpec spec = toolNumberSpec(ToolValue::diameter, preset.kind);
            // A V-bit with a flat tip stays wider than it (the V-bit rule).
            if (preset.kind == ToolType::vBit && preset.vBitTipDiameterMm > 0) {
                // The larger of the two minimums wins, so the tip rule can only tighten the range.
                // If the general minimum were 0.1 and the tip needed 0.5, the dialog would start
                // at 0.5.
                spec.minimum =
                    std::max(spec.minimum, vbit_rule::minDiameterMm(preset.vBitTipDiameterMm));
            }
            return spec;
        }
        case speedColumn:
            return toolNumberSpec(laser ? ToolValue::laserPower : ToolValue::spindleRpm,
                                  preset.kind);
        case feedColumn:
            return toolNumberSpec(ToolValue::feedRate, preset.kind);
        case plungeColumn:
            // A laser has no plunge rate; refresh() shows "-" in this cell, and returning none
            // keeps it from being edited.
            if (laser) {
                return std::nullopt;
            }
            return toolNumberSpec(ToolValue::plungeRate, preset.kind);
        case overlapColumn:
            return toolNumberSpec(ToolValue::overlap, preset.kind);
        case passDepthColumn:
            return toolNumberSpec(ToolValue::passDepth, preset.kind);
        default:
            return std::nullopt;
    }
}

namespace {

// Call this only for a column that numberSpec() accepted: the default branch returns the pass
// depth for whatever column is left, including those without a number. The laser test in the speed
// column must match the one in numberSpec(), or the dialog would show one quantity with the range
// of the other.
double numberOf(ToolLibraryDialog::Column column, const ToolPreset& p) {
    switch (column) {
        case ToolLibraryDialog::diameterColumn:
            return p.diameterMm;
        case ToolLibraryDialog::speedColumn:
            return p.kind == ToolType::laser ? p.laserPowerPercent : p.spindleRpm;
        case ToolLibraryDialog::feedColumn:
            return p.feedRateMmMin;
        case ToolLibraryDialog::plungeColumn:
            return p.plungeRateMmMin;
        case ToolLibraryDialog::overlapColumn:
            return p.overlapPercent;
        default:
            return p.passDepthMm;
    }
}

// Sets a single member and leaves the others of Changes as constructed, so copyWith() is told
// about one value only. As in numberOf(), the default branch stands for the pass depth.
ToolPreset::Changes changeOf(ToolLibraryDialog::Column column, const ToolPreset& p, double value) {
    ToolPreset::Changes changes;
    switch (column) {
        case ToolLibraryDialog::diameterColumn:
            changes.diameterMm = value;
            break;
        // The conditional yields the member itself, so the assignment lands in the power for a
        // laser and in the RPM otherwise, leaving the other untouched.
        case ToolLibraryDialog::speedColumn:
            (p.kind == ToolType::laser ? changes.laserPowerPercent : changes.spindleRpm) = value;
            break;
        case ToolLibraryDialog::feedColumn:
            changes.feedRateMmMin = value;
            break;
        case ToolLibraryDialog::plungeColumn:
            changes.plungeRateMmMin = value;
            break;
        case ToolLibraryDialog::overlapColumn:
            changes.overlapPercent = value;
            break;
        default:
            changes.passDepthMm = value;
            break;
    }
    return changes;
}

}  // namespace

// Replaces rows_ as a whole, so references and row numbers taken before a call no longer hold
// after it. The methods that call it work on a copy of the preset for that reason.
void ToolLibraryDialog::refresh() {
    rows_ = hooks_.library();
    // Sorts by kind, then by name without regard to case: laser "A", milling "b", milling "A"
    // become milling "A", milling "b", laser "A". Names that differ only in case compare equal,
    // and the stable sort keeps them in the library's order.
    std::stable_sort(rows_.begin(), rows_.end(), [](const ToolPreset& a, const ToolPreset& b) {
        if (kindOrder(a.kind) != kindOrder(b.kind)) {
            return kindOrder(a.kind) < kindOrder(b.kind);
        }
        return a.name.toLower() < b.name.toLower();
    });
    const std::optional<QString> defaultId = hooks_.defaultPresetId();
    // Stays null when no row carries the default id. The label then reads "aucun", while the clear
    // button is still enabled because it depends on the id alone, so an id without a preset can be
    // cleared.
    QString defaultName;
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const ToolPreset& p = rows_[row];
        const bool laser = p.kind == ToolType::laser;
        const bool isDefault = defaultId && *defaultId == p.id;
        if (isDefault) {
            defaultName = p.name;
        }
        auto* star = cell(QString());
        star->setIcon(isDefault
                          ? materialIcon(QStringLiteral("star"), QColor::fromRgba(kStarColor))
                          : materialIcon(QStringLiteral("star_border"), QColor(0x9C, 0xA3, 0xAF)));
        star->setToolTip(isDefault ? QStringLiteral("Retirer comme outil par defaut")
                                   : QStringLiteral("Utiliser par defaut"));
        table_->setItem(row, defaultColumn, star);
        // Only lasers are told apart here; a V-bit also reads "USINAGE".
        auto* type = cell(laser ? QStringLiteral("LASER") : QStringLiteral("USINAGE"));
        QFont bold = type->font();
        bold.setBold(true);
        type->setFont(bold);
        type->setForeground(QColor::fromRgba(laser ? kLaserTextColor : kMillingTextColor));
        table_->setItem(row, typeColumn, type);
        table_->setItem(row, nameColumn, cell(p.name));
        table_->setItem(row, diameterColumn, cell(fixedText(p.diameterMm, 2)));
        table_->setItem(row, speedColumn,
                        cell(fixedText(laser ? p.laserPowerPercent : p.spindleRpm, 0)));
        table_->setItem(row, feedColumn, cell(fixedText(p.feedRateMmMin, 0)));
        table_->setItem(row, plungeColumn,
                        cell(laser ? QStringLiteral("-") : fixedText(p.plungeRateMmMin, 0)));
        table_->setItem(row, overlapColumn, cell(fixedText(p.overlapPercent, 1)));
        table_->setItem(row, passDepthColumn, cell(fixedText(p.passDepthMm, 2)));
        // This empty item lies under the button widget. The laser tint below calls item() on each
        // column and uses the result unchecked, so a column without an item would give it a null
        // pointer.
        table_->setItem(row, actionsColumn, cell(QString()));

        auto* actions = new QWidget(table_);
        auto* layout = new QHBoxLayout(actions);
        layout->setContentsMargins(2, 0, 2, 0);
        auto* edit = new QToolButton(actions);
        edit->setAutoRaise(true);
        edit->setIcon(materialIcon(QStringLiteral("edit")));
        edit->setToolTip(QStringLiteral("Editer"));
        // The buttons keep a copy of the id, not the reference p, which points into rows_ and dies
        // at the next refresh.
        const QString id = p.id;
        // Looks the row up at click time. When the id is gone it returns -1, which editRow() and
        // deleteRow() turn away with their range check.
        auto rowOf = [this, id] {
            for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
                if (rows_[r].id == id) {
                    return r;
                }
            }
            return -1;
        };
        connect(edit, &QToolButton::clicked, this, [this, rowOf] { editRow(rowOf()); });
        auto* remove = new QToolButton(actions);
        remove->setAutoRaise(true);
        remove->setIcon(materialIcon(QStringLiteral("delete_outline")));
        remove->setToolTip(QStringLiteral("Supprimer"));
        connect(remove, &QToolButton::clicked, this, [this, rowOf] { deleteRow(rowOf()); });
        layout->addWidget(edit);
        layout->addWidget(remove);
        layout->addStretch(1);
        table_->setCellWidget(row, actionsColumn, actions);

        // Runs after the row's items are set, since the colour is put on the items themselves.
        if (laser) {
            for (int column = 0; column < table_->columnCount(); ++column) {
                table_->item(row, column)->setBackground(QColor::fromRgba(kLaserRowColor));
            }
        }
    }
    table_->resizeColumnsToContents();
    defaultLabel_->setText(defaultId && !defaultName.isNull()
                               ? QStringLiteral("Outil par defaut: ") + defaultName
                               : QStringLiteral("Outil par defaut: aucun"));
    clearDefault_->setEnabled(defaultId.has_value());
}

// Saves first and reads back after, so the table shows what the library holds. A changed name or
// kind can move the preset to another row.
void ToolLibraryDialog::apply(const ToolPreset& preset) {
    hooks_.savePreset(preset);
    refresh();
}

// The default and name columns are handled first; what remains is a number cell or a cell that
// numberSpec() rejects, such as the type. A dialog that returns none leaves the library untouched.
void ToolLibraryDialog::clickCell(int row, int column) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    // A copy, because the hooks and refresh() below may replace rows_ while the preset is still in
    // use.
    const ToolPreset preset = rows_[row];
    const auto c = static_cast<Column>(column);
    if (c == defaultColumn) {
        const std::optional<QString> current = hooks_.defaultPresetId();
        // The star is a toggle: a click on the current default clears it, and a click on another
        // row moves the default there.
        hooks_.setDefaultPresetId(current && *current == preset.id ? std::nullopt
                                                                   : std::optional(preset.id));
        refresh();
        return;
    }
    if (c == nameColumn) {
        if (const auto name = hooks_.askName(preset.name)) {
            ToolPreset::Changes changes;
            changes.name = *name;
            apply(preset.copyWith(changes));
        }
        return;
    }
    const std::optional<ToolNumberSpec> spec = numberSpec(c, preset);
    if (!spec) {
        return;
    }
    if (const auto value = hooks_.askNumber(*spec, numberOf(c, preset))) {
        apply(preset.copyWith(changeOf(c, preset, *value)));
    }
}

// Passing initialKind without initial opens the editor for a new preset with its type locked. No
// delete action is passed, so the editor shows no delete button.
void ToolLibraryDialog::addPreset(ToolType kind) {
    ToolPresetEditorArguments arguments;
    arguments.initialKind = kind;
    arguments.newId = hooks_.newPresetId;
    if (const auto preset = hooks_.editPreset(std::move(arguments))) {
        apply(*preset);
    }
}

// Passing initial without initialKind leaves the type open to change.
void ToolLibraryDialog::editRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    const ToolPreset preset = rows_[row];
    ToolPresetEditorArguments arguments;
    arguments.initial = preset;
    arguments.newId = hooks_.newPresetId;
    // With the real editor this runs after it has closed, and the editor then returns none, so
    // apply() below does not save the removed preset again. The id is captured by value so that
    // the action does not depend on rows_.
    arguments.onDelete = [this, id = preset.id] {
        hooks_.removePreset(id);
        refresh();
    };
    arguments.confirmDelete = hooks_.confirmDelete;
    if (const auto edited = hooks_.editPreset(std::move(arguments))) {
        apply(*edited);
    }
}

// Unlike a removal from the editor, the confirmation is asked directly here; a refusal changes
// nothing.
void ToolLibraryDialog::deleteRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    const ToolPreset preset = rows_[row];
    if (hooks_.confirmDelete(preset.name)) {
        hooks_.removePreset(preset.id);
        refresh();
    }
}

}  // namespace quarv
