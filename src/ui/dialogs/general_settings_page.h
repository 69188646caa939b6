#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "config/interface_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace quarv {

class SnackBar;

// What the settings page returns: every setting as the user left it.
using GeneralSettingsResult = InterfaceSettings;

// The full-window page of the general settings: language, pocket display,
// foam machining defaults (General tab), the machine model with its work
// area and speed (Machine tab) and the single-key shortcuts (Shortcuts tab).
// Its texts follow the language chosen on the page itself. It changes nothing
// outside itself: "Appliquer" closes it with a result when every value
// reads, the back arrow (or Escape) closes it with none, after asking when
// something was changed.
class GeneralSettingsPage : public QDialog {
    Q_OBJECT

  public:
    GeneralSettingsPage(const InterfaceSettings& initial, const QString& shortcutFileLabel,
                        QWidget* parent = nullptr);
    ~GeneralSettingsPage() override;

    // Shows the page over the whole window of `parent` and waits for it.
    static std::optional<GeneralSettingsResult> open(QWidget* parent,
                                                     const InterfaceSettings& initial,
                                                     const QString& shortcutFileLabel);

    const std::optional<GeneralSettingsResult>& result() const { return result_; }
    // Reads all three tabs; closes with the result or shows what is wrong.
    void submit();
    // The back arrow, Escape and the window's own close: leaves without a
    // result, asking first when something differs from the opening values.
    void reject() override;
    bool hasChanges() const;

    // The six pocket fill colours, in order.
    static const std::vector<std::uint32_t>& pocketFillSwatches();

    // Test access to the widgets.
    QTabWidget* tabs() const { return tabs_; }
    QToolButton* backButton() const { return back_; }
    QRadioButton* languageButton(AppLanguage language) const;
    QRadioButton* machineButton(MachineProfile profile) const;
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QLineEdit* speedField() const { return speed_; }
    QLineEdit* shortcutField(AppShortcutCommand command) const;
    QLineEdit* colorCodeField() const { return colorCode_; }
    QLabel* colorCodeLabel() const { return colorHeaderCode_; }
    const std::vector<QToolButton*>& swatches() const { return swatchButtons_; }
    QCheckBox* pocketFillBox() const { return pocketFill_; }
    QCheckBox* foamDefaultsBox() const { return foamDefaults_; }
    QPushButton* restoreDefaultsButton() const { return restoreDefaults_; }
    QLabel* shortcutFileLabel() const { return fileLabel_; }
    // The "Appliquer" button of each tab, in tab order.
    const std::vector<QPushButton*>& applyButtons() const { return applyButtons_; }
    SnackBar* snackBar() const { return snackBar_; }
    AppLanguage selectedLanguage() const { return language_; }
    std::uint32_t pocketDepthFillColor() const { return fillColor_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // What the user can change, as the page holds it; the texts of the
    // fields as typed.
    struct Snapshot {
        AppLanguage language;
        MachineProfile machine;
        bool showPocketDepthFill;
        std::uint32_t fillColor;
        bool useFoamMachiningDefaults;
        std::vector<QString> texts;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const;

    QString tr(const QString& french, const QString& english) const;
    // Every text of the page in both languages, set again when it changes.
    template <class Widget>
    Widget* translated(Widget* widget, QString french, QString english);
    void retranslate();
    QWidget* buildGeneralTab();
    QWidget* buildMachineTab();
    QWidget* buildShortcutsTab();
    QWidget* buildColorEditor(QWidget* parent);
    QVBoxLayout* scrollingTab(QWidget*& tab);
    void addApplyButton(QWidget* parent, QVBoxLayout* layout);
    QLabel* heading(QWidget* parent, const QString& french, const QString& english);
    void setFillColor(std::uint32_t color);
    // The user's choice of a model: a preset writes its values into the
    // fields.
    void selectMachine(MachineProfile profile);
    // Checks the model and lets the fields be edited under custom only.
    void showMachine(MachineProfile profile);
    void showMessage(const QString& text);
    std::optional<KeyboardShortcutConfig> readKeyboardShortcuts();
    // Writes a machine value into its field as a whole number, remembering
    // the value itself: a field left as written gives that value back, not
    // its rounding.
    void showMachineValue(QLineEdit* field, double value);
    std::optional<double> machineValue(const QLineEdit* field) const;

    AppLanguage language_;
    MachineProfile machine_;
    bool showPocketDepthFill_;
    std::uint32_t fillColor_;
    bool useFoamMachiningDefaults_;
    std::optional<GeneralSettingsResult> result_;
    Snapshot opening_{};

    std::vector<std::function<void()>> retranslators_;
    QLabel* title_ = nullptr;
    QToolButton* back_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    std::map<AppLanguage, QRadioButton*> languageButtons_;
    std::map<MachineProfile, QRadioButton*> machineButtons_;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QLineEdit* speed_ = nullptr;
    std::map<const QLineEdit*, double> shownMachineValues_;
    std::map<AppShortcutCommand, QLineEdit*> shortcutFields_;
    QLineEdit* colorCode_ = nullptr;
    QLabel* colorHeaderCode_ = nullptr;
    std::vector<QToolButton*> swatchButtons_;
    QCheckBox* pocketFill_ = nullptr;
    QCheckBox* foamDefaults_ = nullptr;
    QPushButton* restoreDefaults_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    std::vector<QPushButton*> applyButtons_;
    SnackBar* snackBar_ = nullptr;
};

}  // namespace quarv
