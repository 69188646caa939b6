/*
 * Builds the inspector's four tabs and passes each new set of inputs to all of them. setInputs is
 * the way in: it lets one update run at a time and keeps the newest inputs that arrive meanwhile
 * for a further round, while apply does the work of a round, from the texts and the forced tab to
 * the tabs' contents. The sequence tab is also told whether it is the current one, so that it can
 * put off its tiles. submitTypedText works the other way, pushing text still being typed out of
 * the fields.
 */
#include "ui/side_panel/side_panel.h"

#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/side_panel/canvas_tab.h"
#include "ui/side_panel/edit_tab.h"
#include "ui/side_panel/machining_tab.h"
#include "ui/side_panel/sequence_tab.h"
#include "ui/theme.h"
#include "ui/widgets/panel_fields.h"

namespace quarv {

namespace {

// The scroll area takes ownership of the content and resizes it to its own width. There is no
// horizontal bar, so content wider than the panel's fixed width would be cut off.
QScrollArea* scrolling(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// The markers %1, %2 and %3 take the accent, its hover shade and its wash, in the order the
// constructor passes them. The double dash in the first selector is how a Qt style sheet writes
// the :: of a namespace.
const char* kStyle = R"(
quarv--InspectorPanel, QScrollArea, QScrollArea > QWidget > QWidget { background: white; }
QLabel { color: #1F2937; }
QLabel[role="panelTitle"] { font-size: 17px; font-weight: 600; color: #111827; }
QLabel[role="sectionTitle"] { font-size: 13px; font-weight: 600; color: #111827; }
QLabel[role="fieldLabel"] { font-size: 11px; color: #4B5563; }
QLabel[role="small"] { font-size: 11px; color: #6B7280; }
QLabel[role="warning"] { font-size: 11px; color: #B45309; }
QLabel[role="error"] { font-size: 11px; color: #DC2626; }
QLabel[role="errorTitle"] { font-size: 11px; font-weight: 700; color: #DC2626; }
QLabel[role="tileTitle"] { font-size: 13px; font-weight: 600; color: #111827; }
QLabel[role="dragHandle"] { color: #6B7280; }
QFrame[role="divider"] { color: #E5E7EB; background: #E5E7EB; max-height: 1px; border: none; }
QFrame[role="tile"] { background: #F8FAFB; border: 1px solid #E1E5EA; border-radius: 8px; }
QFrame[role="tile"]:hover { border-color: %1; }
QLineEdit { border: 1px solid #CCD2D9; border-radius: 5px; padding: 4px 6px; background: white;
            selection-background-color: %1; min-height: 18px; }
QLineEdit:focus { border: 1px solid %1; }
QLineEdit[refused="true"] { border: 1px solid #DC2626; }
QLineEdit:disabled { background: #F3F4F6; color: #9CA3AF; }
QPushButton { border-radius: 6px; padding: 6px 12px; font-weight: 600; min-height: 18px; }
QPushButton[variant="filled"] { background: %1; color: white; border: 1px solid %1; }
QPushButton[variant="filled"]:hover { background: %2; }
QPushButton[variant="outlined"] { background: white; color: %1; border: 1px solid %1; }
QPushButton[variant="outlined"]:hover { background: %3; }
QPushButton:disabled { background: #F3F4F6; color: #9CA3AF; border: 1px solid #E5E7EB; }
QToolButton[role="sectionHeader"] { border: none; background: transparent; font-size: 13px;
            font-weight: 600; color: #111827; padding: 4px 0px; text-align: left; }
QCheckBox { spacing: 8px; color: #1F2937; }
QCheckBox:disabled { color: #9CA3AF; }
QTabWidget::pane { border: none; border-top: 1px solid #E5E7EB; }
QTabBar::tab { padding: 6px 8px; color: #4B5563; border: none; background: transparent;
               border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; font-weight: 600; }
)";

}  // namespace

InspectorPanel::InspectorPanel(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(this)),
      tabs_(new QTabWidget(this)),
      canvas_(new InspectorCanvasTab),
      edit_(new InspectorEditTab),
      machining_(new InspectorMachiningTab),
      sequence_(new InspectorSequenceTab) {
    setObjectName(QStringLiteral("inspectorPanel"));
    setFixedWidth(kWidth);
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setStyleSheet(QString::fromLatin1(kStyle).arg(theme::css(theme::kAccent),
                                                  theme::css(theme::kAccentHover),
                                                  theme::css(theme::kAccentWash)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    title_->setProperty("role", "panelTitle");
    layout->addWidget(title_);
    tabs_->tabBar()->setExpanding(true);
    tabs_->tabBar()->setDrawBase(false);
    tabs_->tabBar()->setUsesScrollButtons(false);
    // The order of these calls sets the tab indices: the sequence tab must land on kSequenceTab,
    // and the text and key arrays in apply follow the same order.
    tabs_->addTab(scrolling(canvas_), QString());
    tabs_->addTab(scrolling(edit_), QString());
    tabs_->addTab(machining_, QString());
    // The sequence tab scrolls its list of tiles itself.
    tabs_->addTab(sequence_, QString());
    layout->addWidget(tabs_, 1);
    // The sequence tab starts out open by default, but the first tab is the current one here. The
    // signal is connected only after the tabs are added, so this first state has to be set by
    // hand.
    sequence_->setOpen(false);
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this](int index) { sequence_->setOpen(index == kSequenceTab); });
}

void InspectorPanel::setInputs(const InspectorInputs& inputs) {
    // A call made from within a running update only leaves its inputs behind. Each such call
    // replaces the one before: of three during one round, the third alone is applied.
    if (updating_) {
        pending_ = inputs;
        return;
    }
    updating_ = true;
    apply(inputs);
    // The slot is emptied before the round starts, because that round may itself leave new inputs;
    // the loop ends once a round leaves none.
    while (pending_) {
        const InspectorInputs next = std::move(*pending_);
        pending_.reset();
        apply(next);
    }
    updating_ = false;
}

QStringList InspectorPanel::submitTypedText() {
    // Every field with typed text is noted first: a field submitted
    // rebuilds the panel, which may give another its own value back.
    struct Typed {
        // A guarded pointer, as a rebuild set off by one submission may delete a field noted
        // earlier; it then reads as null.
        QPointer<QWidget> field;
        QString text;
        QString label;
    };
    std::vector<Typed> typed;
    const auto note = [&typed](auto* field) {
        if (field->hasUnsubmittedText()) {
            typed.push_back({field, field->lineEdit()->text(), field->label()->text()});
        }
    };
    // The search goes through all levels, so fields on tabs not in view count too. Number fields
    // are noted, and later submitted, before text fields, whatever their order on screen.
    for (InspectorNumberField* field : findChildren<InspectorNumberField*>()) {
        note(field);
    }
    for (InspectorTextField* field : findChildren<InspectorTextField*>()) {
        note(field);
    }
    QStringList notTaken;
    for (const Typed& t : typed) {
        // A field counts as taken only if it still exists, still holds the noted text and accepts
        // it. If "12" was typed and an earlier submission turned the field to "15", nothing is
        // submitted for it and its label is returned.
        const auto submit = [&t](auto* field) {
            return field && field->lineEdit()->text() == t.text && field->submitTypedText();
        };
        // The cast gives null for the other field class and for a deleted field, so at most one of
        // the two submits.
        const bool taken = submit(qobject_cast<InspectorNumberField*>(t.field.data())) ||
                           submit(qobject_cast<InspectorTextField*>(t.field.data()));
        if (!taken) {
            notTaken.push_back(t.label);
        }
    }
    return notTaken;
}

void InspectorPanel::apply(const InspectorInputs& in) {
    const auto tr = [&](const char* fr, const char* en) {
        return QString::fromUtf8(in.isEnglish ? en : fr);
    };
    title_->setText(tr("Inspecteur", "Inspector"));
    // A tab text set again lays the whole tab bar out again: only changes go.
    const QString tabTexts[] = {tr("Canevas", "Canvas"), tr("Edition", "Edit"),
                                tr("Usinage", "Machining"), tr("Enchainement", "Sequence")};
    // The guided overlay finds a tab header through the key stored with it.
    const QString tabKeys[] = {in.canvasTabKey, in.editTabKey, in.machiningTabKey,
                               in.sequenceTabKey};
    for (int i = 0; i < 4; ++i) {
        if (tabs_->tabText(i) != tabTexts[i]) {
            tabs_->setTabText(i, tabTexts[i]);
        }
        if (tabs_->tabBar()->tabData(i) != QVariant(tabKeys[i])) {
            tabs_->tabBar()->setTabData(i, tabKeys[i]);
        }
    }

    // The tab is moved only on the first update or when the forced tab changes, so the user's own
    // choice survives ordinary updates. A forced index is clamped, 5 giving 3, and when the
    // forcing ends the panel returns to tab 0.
    if (!built_ || in.inspectorTabIndex != forcedTab_) {
        tabs_->setCurrentIndex(in.inspectorTabIndex ? std::clamp(*in.inspectorTabIndex, 0, 3) : 0);
        // currentChanged is not emitted when the index stays the same, so the open state is set
        // here as well, ahead of the inputs below that depend on it.
        sequence_->setOpen(tabs_->currentIndex() == kSequenceTab);
        forcedTab_ = in.inspectorTabIndex;
        built_ = true;
    }

    // If one of these calls leads back into setInputs, the newer inputs wait, so the four tabs all
    // finish this round with the same ones.
    canvas_->setInputs(in);
    edit_->setInputs(in);
    machining_->setInputs(in);
    sequence_->setInputs(in);
}

}  // namespace quarv
