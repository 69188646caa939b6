// The drawing tool's road: the window's own import and save, on an editor
// page shown as the window shows it, each step taken where its dialog has
// answered. What the tool times is then what a user waits for, and the
// project it writes is the one the window writes.

#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <optional>

#include "bench_page.h"
#include "page/drawing_import_flow.h"
#include "page/editor_page.h"
#include "page/project_file_flows.h"
#include "ui/snack_bar.h"

namespace quarv::bench {

struct DrawingRoad {
    // The Open button's dialogs, answering with the project to open.
    struct OpenDialogs : NoDialogs {
        QString project;
        std::optional<QString> openFile(const std::vector<FileTypeGroup>&) override {
            return project;
        }
        bool confirmOpenProject() override { return true; }
    };

    QTemporaryDir prefsDir;
    QSettings settings{prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    OpenDialogs dialogs;
    EditorPage page{nullptr, &settings, &dialogs, &dialogs};

    // The page laid out at `size`, the window's size by default, so that its
    // view starts on the work area as the window's does.
    explicit DrawingRoad(QSize size = QSize(1280, 800)) {
        page.resize(size);
        page.show();
        QCoreApplication::processEvents();
    }

    // The import button's work after its dialog; reading throws FormatError
    // with the text the window shows after "Import failed: ".
    static DrawingRead read(const QString& drawingPath) {
        return DrawingImportFlow::readDrawingFile(drawingPath);
    }
    void add(const DrawingRead& read) { page.drawingImport().addImportedShapes(read); }

    // The Open button's work, its dialog answered with `projectPath`; the
    // window's message when it says one.
    std::optional<QString> open(const QString& projectPath) {
        dialogs.project = projectPath;
        page.projectFlows().openProjectFromFile();
        const QString said = page.snackBar()->currentMessage();
        return said.isEmpty() ? std::nullopt : std::optional<QString>(said);
    }

    // The Save button's work after its dialog; the window's message when the
    // file was not written.
    std::optional<QString> save(const QString& projectPath) {
        if (page.projectFlows().saveProjectTo(projectPath)) {
            return std::nullopt;
        }
        return page.snackBar()->currentMessage();
    }
};

}  // namespace quarv::bench
