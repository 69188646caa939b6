#include "page/editor_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/drill_bit_icon.h"
#include "ui/material_icon.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

constexpr int kWideFileGroupWidth = 424;
constexpr int kNarrowFileGroupWidth = 352;
constexpr int kToolColumnWidth = 48;

QFrame* verticalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedSize(16, 28);
    line->setStyleSheet(QStringLiteral("color: #D1D5DB;"));
    return line;
}

QFrame* toolColumnDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(12);
    line->setContentsMargins(8, 0, 8, 0);
    line->setStyleSheet(QStringLiteral("color: #E1E5EA;"));
    return line;
}

}  // namespace

EditorPage::EditorPage(QWidget* parent) : QWidget(parent) {
    buildLayout();
    updateTexts();
    updateWidth();
}

EditorPage::~EditorPage() = default;

QString EditorPage::tr(const QString& french, const QString& english) const {
    return language_ == AppLanguage::english ? english : french;
}

void EditorPage::showSnack(const QString& text) {
    snackBar_->showMessage(text);
}

void EditorPage::setLanguage(AppLanguage language) {
    language_ = language;
    updateTexts();
}

std::vector<QToolButton*> EditorPage::commandButtons() const {
    std::vector<QToolButton*> buttons;
    for (const Command& c : commands_) {
        buttons.push_back(c.button);
    }
    return buttons;
}

QToolButton* EditorPage::addCommand(QWidget* parent, const QString& icon, const QString& french,
                                    const QString& english) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setIcon(icon.isEmpty() ? drillBitIcon() : materialIcon(icon));
    // Each command is enabled when its operation is part of the program.
    button->setEnabled(false);
    commands_.push_back(Command{button, french, english});
    return button;
}

void EditorPage::buildLayout() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar.
    auto* topBar = new QWidget(this);
    topBar->setObjectName(QStringLiteral("topBar"));
    topBar->setStyleSheet(QStringLiteral("#topBar { background: white; }"));
    topBar->setFixedHeight(52);
    auto* top = new QHBoxLayout(topBar);
    top->setContentsMargins(8, 0, 12, 0);

    fileGroup_ = new QWidget(topBar);
    auto* files = new QHBoxLayout(fileGroup_);
    files->setContentsMargins(0, 0, 0, 0);
    files->setSpacing(4);
    files->addWidget(addCommand(fileGroup_, QStringLiteral("note_add"),
                                QStringLiteral("Nouveau projet"), QStringLiteral("New project")));
    files->addWidget(addCommand(fileGroup_, QStringLiteral("folder_open"),
                                QStringLiteral("Ouvrir projet (.quarv / .qrv)"),
                                QStringLiteral("Open project (.quarv / .qrv)")));
    files->addWidget(addCommand(fileGroup_, QStringLiteral("save"),
                                QStringLiteral("Enregistrer projet (.quarv)"),
                                QStringLiteral("Save project (.quarv)")));
    files->addWidget(addCommand(fileGroup_, QStringLiteral("file_open"),
                                QStringLiteral("Importer DXF/SVG"),
                                QStringLiteral("Import DXF/SVG")));
    files->addWidget(verticalDivider(fileGroup_));
    files->addWidget(addCommand(fileGroup_, QStringLiteral("save_alt"),
                                QStringLiteral("Exporter DXF"), QStringLiteral("Export DXF")));
    files->addWidget(addCommand(fileGroup_, QStringLiteral("picture_as_pdf"),
                                QStringLiteral("Exporter PDF Workspace"),
                                QStringLiteral("Export Workspace PDF")));
    gcodeButton_ = addCommand(fileGroup_, QStringLiteral("download"),
                              QStringLiteral("Exporter G-code"), QStringLiteral("Export G-code"));
    gcodeButton_->setIconSize(QSize(20, 20));
    gcodeButton_->setObjectName(QStringLiteral("gcodeButton"));
    gcodeButton_->setStyleSheet(QStringLiteral(
        "#gcodeButton { background: #20917F; color: white; border-radius: 6px; padding: 4px 10px; }"
        "#gcodeButton:disabled { background: #A7D3CC; }"));
    files->addWidget(gcodeButton_);
    files->addStretch(1);
    top->addWidget(fileGroup_);

    auto* centre = new QWidget(topBar);
    centre->setMaximumWidth(420);
    auto* centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(10);
    logo_ = new QLabel(centre);
    logo_->setPixmap(drillBitIcon(QColor::fromRgba(0xFF20917F)).pixmap(28, 28));
    centreLayout->addWidget(logo_);
    title_ = new QLabel(QStringLiteral("Quarv"), centre);
    title_->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    centreLayout->addWidget(title_, 1);
    top->addStretch(1);
    top->addWidget(centre, 0, Qt::AlignCenter);
    top->addStretch(1);

    top->addWidget(addCommand(topBar, QStringLiteral("square_foot"),
                              QStringLiteral("Calibration orthogonalite XY"),
                              QStringLiteral("XY orthogonality calibration")));
    top->addWidget(addCommand(topBar, QStringLiteral("school"), QStringLiteral("Didacticiels"),
                              QStringLiteral("Tutorials")));
    top->addWidget(addCommand(topBar, QStringLiteral("settings"),
                              QStringLiteral("Configuration generale"),
                              QStringLiteral("General settings")));
    root->addWidget(topBar);

    // Body: tool column, canvas area, inspector.
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("toolColumn"));
    column->setFixedWidth(kToolColumnWidth);
    column->setStyleSheet(
        QStringLiteral("#toolColumn { background: white; border-right: 1px solid #E1E5EA; }"));
    auto* tools = new QVBoxLayout(column);
    tools->setContentsMargins(4, 8, 4, 8);
    tools->setSpacing(4);
    tools->addWidget(addCommand(column, QStringLiteral("center_focus_strong"),
                                QStringLiteral("Detection de contour camera"),
                                QStringLiteral("Camera contour detection")));
    tools->addWidget(addCommand(column, QStringLiteral("grid_on"),
                                QStringLiteral("Assistant calibration camera"),
                                QStringLiteral("Camera calibration assistant")));
    tools->addWidget(toolColumnDivider(column));
    tools->addWidget(addCommand(column, QStringLiteral("library_books"),
                                QStringLiteral("Ouvrir la banque de contours"),
                                QStringLiteral("Open contour bank")));
    tools->addWidget(toolColumnDivider(column));
    tools->addWidget(addCommand(column, QStringLiteral("view_in_ar"),
                                QStringLiteral("Rendu mousse 3D"), QStringLiteral("3D foam view")));
    tools->addWidget(addCommand(column, QStringLiteral("3d_rotation"),
                                QStringLiteral("Visualisation 3D"), QStringLiteral("3D preview")));
    tools->addWidget(toolColumnDivider(column));
    tools->addWidget(addCommand(column, QString(), QStringLiteral("Tableau d'outils"),
                                QStringLiteral("Tool library")));
    tools->addStretch(1);
    body->addWidget(column);

    auto* canvasArea = new QWidget(this);
    canvasArea->setObjectName(QStringLiteral("canvasArea"));
    canvasArea->setStyleSheet(QStringLiteral("#canvasArea { background: #E5E7EB; }"));
    body->addWidget(canvasArea, 1);
    root->addLayout(body, 1);

    snackBar_ = new SnackBar(this);
}

void EditorPage::updateTexts() {
    for (const Command& c : commands_) {
        c.button->setToolTip(tr(c.french, c.english));
    }
}

void EditorPage::updateWidth() {
    wide_ = width() >= kWideWidth;
    fileGroup_->setFixedWidth(wide_ ? kWideFileGroupWidth : kNarrowFileGroupWidth);
    logo_->setVisible(wide_);
    gcodeButton_->setText(wide_ ? QStringLiteral("G-code") : QString());
    gcodeButton_->setToolButtonStyle(wide_ ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

void EditorPage::placeSnackBar() {
    const int w = std::min(width() - 32, 560);
    snackBar_->setFixedWidth(std::max(w, 120));
    snackBar_->adjustSize();
    snackBar_->move((width() - snackBar_->width()) / 2, height() - snackBar_->height() - 16);
}

void EditorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateWidth();
    placeSnackBar();
}

}  // namespace quarv
