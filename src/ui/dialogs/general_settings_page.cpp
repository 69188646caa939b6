/*
 * Shows the general settings as a modal page with three tabs and returns the applied values, or
 * nothing when the user leaves. The constructor builds the tabs, fills them from the given
 * settings, translates all texts and then takes a snapshot, against which reject() later detects
 * changes. Language, machine, fill colour and the two switches are kept in members as the user
 * clicks, whereas sizes, speed and shortcuts are read from their fields on applying. submit()
 * checks everything before it stores a result. Texts are registered as small functions that are
 * run again at each language change.
 */
#include "ui/dialogs/general_settings_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "foam/foam_plateau.h"
#include "ui/dialogs/question_box.h"
#include "ui/material_icon.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "ui/widgets/panel_fields.h"

namespace quarv {
namespace {

// The names are UTF-8 literals with static lifetime, so copies of this struct can be kept in
// lambdas.
struct SwatchName {
    std::uint32_t color;
    const char* french;
    const char* english;
};

// setFillColor() pairs this table with swatchButtons_ by index, so the buttons must be created
// from it in the same order.
const SwatchName kSwatches[] = {
    {0xFFE8D7BC, "Beige", "Beige"},
    {0xFFD6E4C5, "Vert doux", "Soft green"},
    {0xFFC8DFF2, "Bleu doux", "Soft blue"},
    {0xFFF2D0C8, "Rose doux", "Soft rose"},
    {0xFFD8D2F0, "Violet doux", "Soft violet"},
    {0xFFD7DEE8, "Gris bleute", "Blue gray"},
};

struct ShortcutLabel {
    AppShortcutCommand command;
    const char* french;
    const char* english;
};

// Needs an entry for each command in kAppShortcutCommands: the fields are created from this table
// but looked up with at(), which throws for a missing command.
const ShortcutLabel kShortcutLabels[] = {
    {AppShortcutCommand::trim, "Ajuster", "Trim"},
    {AppShortcutCommand::joinEntities, "Reunir les entites", "Join entities"},
    {AppShortcutCommand::editPoints, "Editer les points", "Edit points"},
    {AppShortcutCommand::includeInGcode, "Activer / désactiver l’usinage",
     "Enable / disable machining"},
};

// Sizes are in mm, the speed in mm/min. The text lines repeat these numbers for the reader and
// have to be changed along with them.
struct MachineChoice {
    MachineProfile profile;
    const char* titleFrench;
    const char* titleEnglish;
    const char* lineFrench;
    const char* lineEnglish;
    double width;
    double height;
    double speed;
};

// The zeros of the custom entry are placeholders; selectMachine() skips that entry and does not
// write them to the fields.
const MachineChoice kMachines[] = {
    {MachineProfile::k31, "K31", "K31", "Plateau 420 x 650 mm - vitesse max 4000 mm/min",
     "Workspace 420 x 650 mm - max speed 4000 mm/min", 420, 650, 4000},
    {MachineProfile::k31xl, "K31XL", "K31XL", "Plateau 830 x 1230 mm - vitesse max 4000 mm/min",
     "Workspace 830 x 1230 mm - max speed 4000 mm/min", 830, 1230, 4000},
    {MachineProfile::custom, "Personnalisee", "Custom", "Parametres modifiables manuellement",
     "Parameters can be edited manually", 0, 0, 0},
};

// Some of the literals contain accents, so they must be decoded as UTF-8 and not as Latin-1.
QString u8(const char* text) {
    return QString::fromUtf8(text);
}

QString wholeNumber(double value) {
    return fixedText(value, 0);
}

// A finite number above zero, read with "," as ".".
std::optional<double> parsePositiveDouble(const QString& text) {
    bool ok = false;
    // "12,5" reads as 12.5. A thousands separator is not supported: "1.200,5" becomes "1.200.5"
    // and is refused.
    const double value = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// Alpha plays no part here; the result goes from 0 for black to 1 for white and decides the colour
// of the tick on a swatch.
double relativeLuminance(std::uint32_t argb) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        // Near black the sRGB curve is a straight line, above it a power. Both ends are exact: 0
        // gives 0 and 255 gives 1.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor color = QColor::fromRgba(argb);
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
           0.0722 * channel(color.blue());
}

}  // namespace

const std::vector<std::uint32_t>& GeneralSettingsPage::pocketFillSwatches() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::uint32_t> colors = [] {
        std::vector<std::uint32_t> list;
        for (const SwatchName& s : kSwatches) {
            list.push_back(s.color);
        }
        return list;
    }();
    return colors;
}

GeneralSettingsPage::GeneralSettingsPage(const InterfaceSettings& initial,
                                         const QString& shortcutFileLabel, QWidget* parent)
    : QDialog(parent),
      language_(initial.language),
      machine_(initial.machineProfile),
      showPocketDepthFill_(initial.showPocketDepthFill),
      fillColor_(initial.pocketDepthFillColor),
      useFoamMachiningDefaults_(initial.useFoamMachiningDefaults) {
    setModal(true);
    setObjectName(QStringLiteral("generalSettingsPage"));
    // The selector names this one object, so the background is not passed down to the child
    // widgets.
    setStyleSheet(QStringLiteral("#generalSettingsPage { background: %1; }")
                      .arg(theme::css(theme::kPageBackground)));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("settingsTitleBar"));
    titleBar->setStyleSheet(QStringLiteral("#settingsTitleBar { background: white; }"));
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(8, 6, 12, 0);
    back_ = new QToolButton(titleBar);
    back_->setAutoRaise(true);
    back_->setIcon(materialIcon(QStringLiteral("arrow_back")));
    back_->setIconSize(QSize(22, 22));
    // Goes through the page's own reject(), so the back button asks about unsaved changes just as
    // Escape does.
    connect(back_, &QToolButton::clicked, this, &GeneralSettingsPage::reject);
    titleRow->addWidget(back_);
    // The label stays empty until retranslate() runs at the end of the constructor; this holds for
    // each text made with translated().
    title_ = translated(new QLabel(titleBar), QStringLiteral("Configuration generale"),
                        QStringLiteral("General settings"));
    title_->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 16px;"));
    titleRow->addWidget(title_, 1);
    root->addWidget(titleBar);

    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    root->addWidget(tabs_, 1);
    // Each builder creates widgets that the code below fills, so all three must run before any
    // value is shown.
    tabs_->addTab(buildGeneralTab(), QStringLiteral("General"));
    tabs_->addTab(buildMachineTab(), QStringLiteral("Machine"));
    tabs_->addTab(buildShortcutsTab(), QString());
    retranslators_.push_back([this] {
        // Addresses the shortcuts tab by its position; inserting a tab before it requires a new
        // index here.
        tabs_->setTabText(2, tr(QStringLiteral("Raccourcis"), QStringLiteral("Shortcuts")));
    });

    // The machine fields show the values given, even under a preset: with a
    // plateau active the work area is that plateau's size, and applying the
    // page must not turn it into the preset's.
    showMachineValue(width_, initial.workAreaMm.width());
    showMachineValue(height_, initial.workAreaMm.height());
    showMachineValue(speed_, initial.maxTravelSpeedMmMin);
    // The fields' own textChanged handler normalizes the keys as they are set, so the snapshot
    // below holds the normalized form.
    for (AppShortcutCommand command : kAppShortcutCommands) {
        shortcutFields_.at(command)->setText(initial.shortcuts.keyFor(command));
    }
    // showMachine() and not selectMachine(), because the latter would replace the values just
    // shown with those of the preset.
    showMachine(machine_);
    setFillColor(fillColor_);

    // Created after the tabs, which places it above them. resizeEvent() may only touch it from
    // here on.
    snackBar_ = new SnackBar(this);
    // The file label is captured by value, since this function runs again long after the
    // constructor's argument is gone.
    retranslators_.push_back([this, shortcutFileLabel] {
        fileLabel_->setText(tr(QStringLiteral("Fichier:"), QStringLiteral("File:")) +
                            QLatin1Char(' ') + shortcutFileLabel);
    });
    // Has to follow the last registration; a text registered later would stay empty until the next
    // language change.
    retranslate();
    // Taken once all fields have their starting texts. Taken earlier, the page would report
    // changes the user never made.
    opening_ = snapshot();
}

GeneralSettingsPage::~GeneralSettingsPage() = default;

GeneralSettingsPage::Snapshot GeneralSettingsPage::snapshot() const {
    // The texts are compared by position: width, height and speed first, then the shortcuts in the
    // order of kAppShortcutCommands.
    Snapshot state{language_, machine_, showPocketDepthFill_, fillColor_, useFoamMachiningDefaults_,
                   {}};
    for (const QLineEdit* field : {width_, height_, speed_}) {
        state.texts.push_back(field->text());
    }
    for (AppShortcutCommand command : kAppShortcutCommands) {
        state.texts.push_back(shortcutFields_.at(command)->text());
    }
    return state;
}

bool GeneralSettingsPage::hasChanges() const {
    // Compares the texts as typed, so "830" changed to "830.0" counts as a change, while a value
    // changed and then put back does not.
    return snapshot() != opening_;
}

// Back, Escape and closing the window all end up here, which makes it the one place that has to
// ask. Returning without calling the base class keeps the page open.
void GeneralSettingsPage::reject() {
    const Translate translate = [this](const QString& french, const QString& english) {
        return tr(french, english);
    };
    // Without changes the question is skipped altogether, because && stops at the first false.
    if (hasChanges() &&
        !confirmDiscardChanges(
            this, translate,
            tr(QStringLiteral("Les parametres ont ete modifies. Continuer sans appliquer ?"),
               QStringLiteral("The settings have been changed. Continue without applying?")))) {
        return;
    }
    QDialog::reject();
}

std::optional<GeneralSettingsResult> GeneralSettingsPage::open(QWidget* parent,
                                                               const InterfaceSettings& initial,
                                                               const QString& shortcutFileLabel) {
    // Lives on the stack: exec() blocks until the page is left, and the result is copied out
    // before the page is destroyed.
    GeneralSettingsPage page(initial, shortcutFileLabel, parent);
    if (QWidget* window = parent ? parent->window() : nullptr) {
        // Lays the page exactly over the window it belongs to, so it looks like a page of that
        // window and not a separate dialog.
        page.setGeometry(window->geometry());
    } else {
        page.resize(1100, 760);
    }
    page.exec();
    // submit() is where a result gets stored, so leaving through reject() brings none back.
    return page.result();
}

// Takes both wordings directly instead of looking up a translation, and hides QObject::tr within
// this class. Any language other than English reads as French.
QString GeneralSettingsPage::tr(const QString& french, const QString& english) const {
    return language_ == AppLanguage::english ? english : french;
}

// Registers both wordings of a widget and returns the same widget, so the call can wrap its
// creation.
template <class Widget>
Widget* GeneralSettingsPage::translated(Widget* widget, QString french, QString english) {
    // Keeps the bare pointer, so the widget must live as long as the page does. That holds for
    // widgets that belong to the tabs and are not deleted on their own.
    retranslators_.push_back(
        [this, widget, french = std::move(french), english = std::move(english)] {
            widget->setText(tr(french, english));
        });
    return widget;
}

void GeneralSettingsPage::retranslate() {
    for (const auto& apply : retranslators_) {
        apply();
    }
    // Must come after the loop, which is what gives title_ its text in the new language.
    setWindowTitle(title_->text());
}

// Gives back two things: the layout to fill as the return value, and the scroll area to add as a
// tab through `tab`. The widget that new children need as parent is the layout's parentWidget().
QVBoxLayout* GeneralSettingsPage::scrollingTab(QWidget*& tab) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("settingsTabContent"));
    content->setStyleSheet(QStringLiteral("#settingsTabContent { background: %1; }")
                               .arg(theme::css(theme::kPageBackground)));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(10);
    // The layout must be installed before this call; Qt does not show a scroll area's widget whose
    // layout is added afterwards.
    scroll->setWidget(content);
    tab = scroll;
    return layout;
}

QLabel* GeneralSettingsPage::heading(QWidget* parent, const QString& french,
                                     const QString& english) {
    auto* label = translated(new QLabel(parent), french, english);
    label->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 14px; margin-top: 6px;"));
    return label;
}

// Each tab gets its own button, but all of them run submit(), which applies the whole page and not
// just the visible tab.
void GeneralSettingsPage::addApplyButton(QWidget* parent, QVBoxLayout* layout) {
    auto* apply =
        translated(new QPushButton(parent), QStringLiteral("Appliquer"), QStringLiteral("Apply"));
    apply->setIcon(materialIcon(QStringLiteral("check"), Qt::white));
    apply->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white;"
                                        " border-radius: 6px; padding: 6px 16px; }")
                             .arg(theme::css(theme::kAccent)));
    connect(apply, &QPushButton::clicked, this, &GeneralSettingsPage::submit);
    layout->addSpacing(8);
    layout->addWidget(apply, 0, Qt::AlignLeft);
    // Pushes everything above it to the top, so the button has to be the last thing added to a
    // tab.
    layout->addStretch(1);
    applyButtons_.push_back(apply);
}

QWidget* GeneralSettingsPage::buildGeneralTab() {
    QWidget* tab = nullptr;
    QVBoxLayout* layout = scrollingTab(tab);
    QWidget* content = layout->parentWidget();

    layout->addWidget(
        heading(content, QStringLiteral("Langue generale"), QStringLiteral("General language")));
    auto* languages = new QButtonGroup(content);
    const std::pair<AppLanguage, const char*> choices[] = {{AppLanguage::francais, "Francais"},
                                                           {AppLanguage::english, "English"}};
    for (const auto& [language, text] : choices) {
        auto* button = new QRadioButton(QString::fromLatin1(text), content);
        // Set before the connection below, so choosing the starting language does not trigger
        // retranslate() while the page is half built.
        button->setChecked(language == language_);
        languages->addButton(button);
        // Toggled fires twice per change, once for the button that goes off and once for the one
        // that goes on; only the latter counts. The init-capture is needed because a structured
        // binding cannot be captured directly.
        connect(button, &QRadioButton::toggled, this, [this, language = language](bool on) {
            if (on) {
                // The new language shows at once on the whole page, but it is handed to the caller
                // only when the page is applied.
                language_ = language;
                retranslate();
            }
        });
        languageButtons_[language] = button;
        layout->addWidget(button);
    }

    layout->addWidget(heading(content, QStringLiteral("Informations logiciel"),
                              QStringLiteral("Software information")));
    auto* info = new QFrame(content);
    info->setObjectName(QStringLiteral("softwareInfo"));
    info->setStyleSheet(QStringLiteral("#softwareInfo { background: white; border-radius: 6px; }"));
    auto* infoGrid = new QGridLayout(info);
    infoGrid->addWidget(translated(new QLabel(info), QStringLiteral("Numero de version"),
                                   QStringLiteral("Version number")),
                        0, 0);
    infoGrid->addWidget(new QLabel(QStringLiteral("1.0.39 (build 39)"), info), 0, 1);
    infoGrid->addWidget(translated(new QLabel(info), QStringLiteral("Date de publication"),
                                   QStringLiteral("Publication date")),
                        1, 0);
    infoGrid->addWidget(new QLabel(QStringLiteral("29/10/2026"), info), 1, 1);
    infoGrid->setColumnStretch(1, 1);
    layout->addWidget(info);

    layout->addWidget(heading(content, QStringLiteral("Affichage du canevas"),
                              QStringLiteral("Workspace display")));
    pocketFill_ =
        translated(new QCheckBox(content), QStringLiteral("Colorer les poches selon la profondeur"),
                   QStringLiteral("Color pockets by depth"));
    pocketFill_->setChecked(showPocketDepthFill_);
    // Changes only the page's working copy; submit() passes it on.
    connect(pocketFill_, &QCheckBox::toggled, this, [this](bool on) { showPocketDepthFill_ = on; });
    layout->addWidget(pocketFill_);
    auto* fillLine = translated(
        new QLabel(content),
        QStringLiteral("Les contours en operation Poche complete sont remplis. Plus la profondeur "
                       "est importante, plus la couleur est foncee."),
        QStringLiteral(
            "Complete pocket contours are filled. Greater depth makes the fill darker."));
    fillLine->setWordWrap(true);
    layout->addWidget(fillLine);
    layout->addWidget(buildColorEditor(content));

    layout->addWidget(heading(content, QStringLiteral("Defauts d'usinage"),
                              QStringLiteral("Machining defaults")));
    foamDefaults_ =
        translated(new QCheckBox(content), QStringLiteral("Configuration mousse par defaut"),
                   QStringLiteral("Default foam configuration"));
    foamDefaults_->setChecked(useFoamMachiningDefaults_);
    connect(foamDefaults_, &QCheckBox::toggled, this,
            [this](bool on) { useFoamMachiningDefaults_ = on; });
    layout->addWidget(foamDefaults_);
    auto* foamLine = translated(
        new QLabel(content),
        QStringLiteral("Les nouveaux contours fermes sont prepares en Poche complete: evidement "
                       "interieur en avalant et finition radiale en opposition."),
        QStringLiteral("New closed contours are prepared as full pockets: interior clearing in "
                       "climb direction and radial finishing in conventional direction."));
    foamLine->setWordWrap(true);
    layout->addWidget(foamLine);
    addApplyButton(content, layout);
    return tab;
}

// Builds the editor without a colour; the constructor calls setFillColor() once all tabs exist.
QWidget* GeneralSettingsPage::buildColorEditor(QWidget* parent) {
    auto* editor = new QWidget(parent);
    auto* layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* header = new QHBoxLayout;
    header->addWidget(
        translated(new QLabel(editor), QStringLiteral("Couleur de remplissage des poches"),
                   QStringLiteral("Pocket fill color")),
        1);
    colorHeaderCode_ = new QLabel(editor);
    colorHeaderCode_->setStyleSheet(QStringLiteral("font-family: monospace;"));
    header->addWidget(colorHeaderCode_);
    layout->addLayout(header);

    layout->addWidget(translated(new QLabel(editor), QStringLiteral("Code couleur"),
                                 QStringLiteral("Color code")));
    colorCode_ = new QLineEdit(editor);
    colorCode_->setMaximumWidth(240);
    // An invalid code leaves the colour in force and the typed text alone, so the user can correct
    // it. A valid one is rewritten in the standard form by setFillColor().
    connect(colorCode_, &QLineEdit::returnPressed, this, [this] {
        if (const auto color = parseHexColor(colorCode_->text())) {
            setFillColor(*color);
        } else {
            showMessage(tr(QStringLiteral("Code couleur invalide."),
                           QStringLiteral("Invalid color code.")));
        }
    });
    layout->addWidget(colorCode_);
    auto* help = translated(new QLabel(editor), QStringLiteral("Format #RRGGBB ou #AARRGGBB"),
                            QStringLiteral("Format #RRGGBB or #AARRGGBB"));
    help->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 11px;"));
    layout->addWidget(help);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // Buttons are appended in table order, which setFillColor() relies on.
    for (const SwatchName& swatch : kSwatches) {
        auto* button = new QToolButton(editor);
        button->setFixedSize(34, 34);
        button->setCursor(Qt::PointingHandCursor);
        const std::uint32_t color = swatch.color;
        connect(button, &QToolButton::clicked, this, [this, color] { setFillColor(color); });
        // The table entry is copied into the lambda; its name pointers refer to literals and stay
        // valid.
        retranslators_.push_back([this, button, swatch] {
            button->setToolTip(tr(u8(swatch.french), u8(swatch.english)));
        });
        swatchButtons_.push_back(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addLayout(row);
    return editor;
}

// The single way to change the colour, whether it comes from a swatch, a typed code or the opening
// settings, so the header code, the field and the marks cannot drift apart.
void GeneralSettingsPage::setFillColor(std::uint32_t color) {
    fillColor_ = color;
    const QString code = argbHexText(color);
    colorHeaderCode_->setText(code);
    // The code field always starts again from the colour in force.
    colorCode_->setText(code);
    for (std::size_t i = 0; i < swatchButtons_.size(); ++i) {
        QToolButton* button = swatchButtons_[i];
        const std::uint32_t swatch = kSwatches[i].color;
        // Alpha is compared too: 0xFFE8D7BC marks the beige swatch, while 0x80E8D7BC marks none.
        const bool current = swatch == color;
        const QString fill = theme::css(swatch);
        if (current) {
            const QColor mark =
                relativeLuminance(swatch) > 0.55 ? QColor(0x1F, 0x29, 0x37) : Qt::white;
            button->setIcon(materialIcon(QStringLiteral("check"), mark));
            button->setIconSize(QSize(20, 20));
            button->setStyleSheet(
                QStringLiteral("QToolButton { background: %1; border: 3px solid %2;"
                               " border-radius: 8px; }")
                    .arg(fill, theme::css(theme::kAccent)));
            auto* shadow = new QGraphicsDropShadowEffect(button);
            shadow->setBlurRadius(10);
            shadow->setOffset(0, 2);
            shadow->setColor(QColor(0, 0, 0, 70));
            // The button takes ownership of the effect and deletes the one it had, so repeated
            // calls do not pile up shadows.
            button->setGraphicsEffect(shadow);
        } else {
            button->setIcon(QIcon());
            button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid"
                                                 " #9CA3AF; border-radius: 8px; }")
                                      .arg(fill));
            // Passing null removes and deletes the shadow of a swatch that was marked before.
            button->setGraphicsEffect(nullptr);
        }
    }
}

QWidget* GeneralSettingsPage::buildMachineTab() {
    QWidget* tab = nullptr;
    QVBoxLayout* layout = scrollingTab(tab);
    QWidget* content = layout->parentWidget();

    layout->addWidget(
        heading(content, QStringLiteral("Modele de machine"), QStringLiteral("Machine model")));
    auto* group = new QButtonGroup(content);
    for (const MachineChoice& choice : kMachines) {
        auto* button =
            translated(new QRadioButton(content), u8(choice.titleFrench), u8(choice.titleEnglish));
        button->setStyleSheet(QStringLiteral("font-weight: 600;"));
        group->addButton(button);
        const MachineProfile profile = choice.profile;
        // Clicked and not toggled, because only a choice by the user may overwrite the fields;
        // setChecked() in showMachine() emits no clicked signal.
        connect(button, &QRadioButton::clicked, this, [this, profile] { selectMachine(profile); });
        machineButtons_[profile] = button;
        layout->addWidget(button);
        auto* line = translated(new QLabel(content), u8(choice.lineFrench), u8(choice.lineEnglish));
        line->setContentsMargins(24, 0, 0, 4);
        line->setStyleSheet(QStringLiteral("color: #4B5563;"));
        layout->addWidget(line);
    }

    layout->addWidget(heading(content, QStringLiteral("Plateau machine / taille du canevas"),
                              QStringLiteral("Machine workspace / canvas size")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    // Builds one row of caption, field and unit. The captures by reference are fine since the
    // lambda is used only within this function.
    auto addField = [&](int row, const char* french, const char* english, const char* suffix) {
        grid->addWidget(translated(new QLabel(content), u8(french), u8(english)), row, 0);
        auto* field = new QLineEdit(content);
        field->setMaximumWidth(160);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel(QString::fromLatin1(suffix), content), row, 2);
        return field;
    };
    width_ = addField(0, "Largeur", "Width", "mm");
    height_ = addField(1, "Hauteur", "Height", "mm");
    speed_ = addField(2, "Vitesse de deplacement max", "Maximum travel speed", "mm/min");
    // The empty fourth column takes up the spare width, so the units stay next to their fields.
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    addApplyButton(content, layout);
    return tab;
}

void GeneralSettingsPage::selectMachine(MachineProfile profile) {
    for (const MachineChoice& choice : kMachines) {
        // Choosing K31XL writes 830, 1230 and 4000. Choosing the custom machine leaves the present
        // values in place as a starting point for editing.
        if (choice.profile == profile && profile != MachineProfile::custom) {
            showMachineValue(width_, choice.width);
            showMachineValue(height_, choice.height);
            showMachineValue(speed_, choice.speed);
        }
    }
    showMachine(profile);
}

void GeneralSettingsPage::showMachineValue(QLineEdit* field, double value) {
    field->setText(wholeNumber(value));
    // The field shows only whole numbers, so the exact value is kept beside it for machineValue().
    shownMachineValues_[field] = value;
}

// Returns the exact value behind an untouched field. With 830.4 set, the field shows "830" and
// 830.4 comes back, where parsing the text would give 830. Typing 831 gives 831. The test compares
// texts, so typing "830" again also brings back 830.4.
std::optional<double> GeneralSettingsPage::machineValue(const QLineEdit* field) const {
    const auto shown = shownMachineValues_.find(field);
    // A remembered value that is zero, negative or not finite is not returned from here. Its text
    // goes to the parser instead, which refuses such numbers.
    if (shown != shownMachineValues_.end() && field->text() == wholeNumber(shown->second) &&
        std::isfinite(shown->second) && shown->second > 0) {
        return shown->second;
    }
    return parsePositiveDouble(field->text());
}

// Selects the machine and locks or frees the fields, but leaves their values alone;
// selectMachine() sets those beforehand.
void GeneralSettingsPage::showMachine(MachineProfile profile) {
    machine_ = profile;
    // The button group is exclusive, so this also unchecks the machine chosen before.
    machineButtons_.at(profile)->setChecked(true);
    const bool editable = profile == MachineProfile::custom;
    for (QLineEdit* field : {width_, height_, speed_}) {
        field->setReadOnly(!editable);
        field->setEnabled(editable);
    }
}

QWidget* GeneralSettingsPage::buildShortcutsTab() {
    QWidget* tab = nullptr;
    QVBoxLayout* layout = scrollingTab(tab);
    QWidget* content = layout->parentWidget();

    layout->addWidget(heading(content, QStringLiteral("Raccourcis clavier"),
                              QStringLiteral("Keyboard shortcuts")));
    layout->addWidget(translated(new QLabel(content),
                                 QStringLiteral("Ces raccourcis sont actifs quand le canevas est "
                                                "au focus."),
                                 QStringLiteral("These shortcuts are active when the workspace is "
                                                "focused.")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    int row = 0;
    for (const ShortcutLabel& entry : kShortcutLabels) {
        grid->addWidget(translated(new QLabel(content), u8(entry.french), u8(entry.english)), row,
                        0);
        auto* field = new QLineEdit(content);
        field->setFixedWidth(48);
        field->setAlignment(Qt::AlignCenter);
        // One character per shortcut, which matches the 48 pixel field.
        field->setMaxLength(1);
        // The "?" lets the field be emptied while the user edits; an empty field is only refused
        // when the page is applied.
        field->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[A-Za-z0-9]?")), field));
        // Replaces what was typed by its normalized form. setText() emits textChanged again, and
        // that second pass stops because the key then equals the text.
        connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
            const QString key = KeyboardShortcutConfig::normalizeKey(text);
            if (key != text) {
                field->setText(key);
                field->setCursorPosition(static_cast<int>(key.size()));
            }
        });
        shortcutFields_[entry.command] = field;
        grid->addWidget(field, row, 1);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    restoreDefaults_ = translated(new QPushButton(content), QStringLiteral("Retablir par defaut"),
                                  QStringLiteral("Restore defaults"));
    restoreDefaults_->setIcon(materialIcon(QStringLiteral("restart_alt")));
    // Only fills in the fields: the defaults take effect when applied, and until then they count
    // as ordinary changes.
    connect(restoreDefaults_, &QPushButton::clicked, this, [this] {
        for (AppShortcutCommand command : kAppShortcutCommands) {
            shortcutFields_.at(command)->setText(KeyboardShortcutConfig::defaultKey(command));
        }
    });
    layout->addWidget(restoreDefaults_, 0, Qt::AlignLeft);
    fileLabel_ = new QLabel(content);
    fileLabel_->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 11px;"));
    fileLabel_->setWordWrap(true);
    layout->addWidget(fileLabel_);
    addApplyButton(content, layout);
    return tab;
}

// Reads all shortcut fields into a new configuration. It stops at the first empty or repeated key,
// having already told the user why, so callers must not add a message of their own.
std::optional<KeyboardShortcutConfig> GeneralSettingsPage::readKeyboardShortcuts() {
    KeyboardShortcutConfig config;
    std::vector<QString> taken;
    for (AppShortcutCommand command : kAppShortcutCommands) {
        const QString key =
            KeyboardShortcutConfig::normalizeKey(shortcutFields_.at(command)->text());
        // Checked before the search for duplicates, so two empty fields are reported as missing
        // and not as used twice.
        if (key.isEmpty()) {
            showMessage(
                tr(QStringLiteral("Chaque raccourci doit contenir une lettre ou un chiffre."),
                   QStringLiteral("Each shortcut must contain one letter or number.")));
            return std::nullopt;
        }
        // Keys are compared in normalized form, so two spellings that normalize to the same key
        // count as one.
        if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
            showMessage(
                tr(QStringLiteral("Le raccourci \"") + key +
                       QStringLiteral("\" est utilise deux fois."),
                   QStringLiteral("Shortcut \"") + key + QStringLiteral("\" is used twice.")));
            return std::nullopt;
        }
        taken.push_back(key);
        config.bind(command, key);
    }
    return config;
}

void GeneralSettingsPage::submit() {
    // A value the user did not touch stays as it was, not as its field
    // rounds it.
    const auto width = machineValue(width_);
    // Like the width, this is empty when the field holds no usable number.
    const auto height = machineValue(height_);
    const auto speed = machineValue(speed_);
    // Read before the machine values are checked, but its failure only ends the function further
    // down, after those checks.
    const auto shortcuts = readKeyboardShortcuts();
    // The values are dereferenced from here on, so this return has to come first.
    if (!width || !height || !speed) {
        showMessage(tr(QStringLiteral("Parametres machine invalides."),
                       QStringLiteral("Invalid machine parameters.")));
        return;
    }
    // The work area is the active plateau's size: held to the range a
    // plateau takes, as the inspector holds it.
    using namespace plateau_limits;
    // One table drives the range check of all three values, and its names also appear in the
    // message.
    const struct {
        double value;
        const char* french;
        const char* english;
        double min;
        double max;
    } ranges[] = {
        {*width, "Largeur", "Width", kMinSideMm, kMaxSideMm},
        {*height, "Hauteur", "Height", kMinSideMm, kMaxSideMm},
        {*speed, "Vitesse de deplacement max", "Maximum travel speed", kMinTravelSpeedMmMin,
         kMaxTravelSpeedMmMin},
    };
    for (const auto& range : ranges) {
        // Both limits are allowed values. The loop reports the first value out of range and stops,
        // so the user sees one problem at a time.
        if (range.value < range.min || range.value > range.max) {
            const bool english = language_ == AppLanguage::english;
            showMessage(tr(u8(range.french) + QStringLiteral(" : "),
                           u8(range.english) + QStringLiteral(": ")) +
                        outOfRangeText(english, range.min, range.max));
            return;
        }
    }
    // readKeyboardShortcuts() has already shown its message, hence the silent return.
    if (!shortcuts) {
        return;
    }
    // Filled only after all checks have passed, so a half-checked result is never stored.
    GeneralSettingsResult result;
    result.language = language_;
    result.machineProfile = machine_;
    result.workAreaMm = QSizeF(*width, *height);
    result.maxTravelSpeedMmMin = *speed;
    result.shortcuts = *shortcuts;
    result.showPocketDepthFill = showPocketDepthFill_;
    result.pocketDepthFillColor = fillColor_;
    result.useFoamMachiningDefaults = useFoamMachiningDefaults_;
    // Stored before accept(), because open() reads it as soon as exec() returns.
    result_ = result;
    accept();
}

void GeneralSettingsPage::showMessage(const QString& text) {
    snackBar_->showMessage(text);
    // Raised each time so that the message is not hidden behind another child of the page.
    snackBar_->raise();
}

void GeneralSettingsPage::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The bar is created near the end of the constructor, so a resize before that has nothing to
    // place.
    if (!snackBar_) {
        return;
    }
    // Leaves 16 pixels on either side, but stays between 120 and 560. A page 1100 wide gives 560,
    // one of 400 gives 368, one of 100 gives 120.
    snackBar_->setFixedWidth(std::max(std::min(width() - 32, 560), 120));
    // The height depends on the width, so it is worked out after the width is fixed and before the
    // position below uses it.
    snackBar_->adjustSize();
    // Centred, 16 pixels above the lower edge: in a page 1100 wide, a bar of 560 starts at x =
    // 270.
    snackBar_->move((width() - snackBar_->width()) / 2, height() - snackBar_->height() - 16);
}

// Uses at(), which throws for a language without a button instead of returning null.
QRadioButton* GeneralSettingsPage::languageButton(AppLanguage language) const {
    return languageButtons_.at(language);
}

QRadioButton* GeneralSettingsPage::machineButton(MachineProfile profile) const {
    return machineButtons_.at(profile);
}

// The command must have a row in kShortcutLabels, since the fields are made from that table.
QLineEdit* GeneralSettingsPage::shortcutField(AppShortcutCommand command) const {
    return shortcutFields_.at(command);
}

}  // namespace quarv
