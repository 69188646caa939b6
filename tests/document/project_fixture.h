#pragma once

#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "document/editor_controller.h"
#include "document/history_snapshot_encoder.h"
#include "document/project_reader.h"
#include "document/project_writer.h"
#include "document/tool_library.h"

namespace quarv::testing {

// A controller with the tool library and reader around it, the
// preferences in a temporary ini file.
struct DocumentFixture {
    DocumentFixture()
        : settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat),
          store(settings),
          tools(controller, store),
          reader(controller, tools) {}

    Json serialize(ProjectWriteOptions options = {}) const {
        return serializeProject(controller.document, controller.view, options, savedAt);
    }
    std::string snapshot() const {
        return encodeHistorySnapshot(controller.document, controller.view);
    }

    QTemporaryDir dir;
    QSettings settings;
    EditorController controller;
    ToolLibraryStore store;
    ToolLibrary tools;
    ProjectReader reader;
    std::chrono::system_clock::time_point savedAt{std::chrono::microseconds(1714571112123000)};
};

// The document of the golden file: one plateau with a rectangle, a
// circle in a contour group, a closed path with rounded corners and a text,
// a two-entry tool library and a default tool.
void buildGoldenDocument(DocumentFixture& fixture);

QByteArray readTestFile(const QString& relativePath);

}  // namespace quarv::testing
