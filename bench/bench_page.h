// A page context for the tools and benchmarks that run one collaborator of
// the editor page alone.

#pragma once

#include <QSettings>
#include <QTemporaryDir>

#include "document/editor_controller.h"
#include "document/project_writer.h"
#include "document/tool_library.h"
#include "page/file_dialogs.h"
#include "page/flow_dialogs.h"
#include "page/page_context.h"

namespace quarv::bench {

// No dialog is ever opened: every question is cancelled.
struct NoDialogs : FileDialogs, FlowDialogs {
    std::optional<QString> openFile(const std::vector<FileTypeGroup>&) override {
        return std::nullopt;
    }
    std::optional<QString> chooseSaveLocation(const std::vector<FileTypeGroup>&,
                                              const QString&) override {
        return std::nullopt;
    }
    bool confirmNewProject() override { return false; }
    bool confirmOpenProject() override { return false; }
    std::optional<ProjectCloseAction> askProjectClose(bool) override { return std::nullopt; }
    bool confirmGcodeResponsibility() override { return false; }
    std::optional<bool> askGcodeToolSplit(int) override { return std::nullopt; }
    void showToolpathErrors(const QStringList&) override {}
    void showWorkspace3dViewer(const Workspace3DViewerArguments&) override {}
    void showFoamPreview(const PlateauList&) override {}
    std::optional<PdfExportOptions> askPdfExportOptions(const PdfExportOptions&) override {
        return std::nullopt;
    }
    std::optional<GuidedTutorialSequence> askGuidedTutorial(TutorialsDialogServices) override {
        return std::nullopt;
    }
    void showGuidedCompletion(const std::optional<QString>&) override {}
};

// A document with its tool library, the preferences in a throw-away file,
// never the user's.
struct PageDocument {
    QTemporaryDir prefsDir;
    QSettings settings{prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    EditorController controller;
    ToolLibraryStore store{settings};
    ToolLibrary tools{controller, store};
    NoDialogs dialogs;

    // What the page would give a collaborator over this document and
    // `history`: English texts, no message, no rebuild.
    PageContext context(UndoHistory& history) {
        return {controller,
                history,
                tools,
                settings,
                dialogs,
                dialogs,
                [](const QString&, const QString& english) { return english; },
                [](const QString&) {},
                [] {}};
    }
};

}  // namespace quarv::bench
