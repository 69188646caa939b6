#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

#include "utils/json_text.h"

namespace quarv {

class EditorController;
class ToolLibrary;
class WatermarkItem;
struct ProjectPageValues;

// Bytes of a project file to its root object: strict UTF-8, JSON, at most
// `kMaxJsonDepth` levels of nesting, an object at the root. Raises a
// FormatError otherwise.
Json decodeProjectText(const QByteArray& bytes);

// Decodes a watermark's image and attaches it when the watermark is still in
// the document, then notifies; a failed decode leaves it without image.
void attachWatermarkImage(EditorController& controller,
                          const std::shared_ptr<WatermarkItem>& watermark);

// Turns a project document object back into the controller's document.
// Every check that can refuse the document runs before anything changes, so
// a refused document leaves the open one exactly as it was.
class ProjectReader {
  public:
    ProjectReader(EditorController& controller, ProjectPageValues& page, ToolLibrary& tools)
        : controller_(controller), page_(page), tools_(tools) {}

    // Raises a FormatError with the fixed message of the first fault.
    void loadProjectFromMap(const Json& object);

    // Hooks of the page: ending the transient canvas state before the
    // document is replaced, and starting the decoding of a watermark image.
    std::function<void()> resetTransientUiState;
    std::function<void(const std::shared_ptr<WatermarkItem>&)> decodeWatermarkImage;

  private:
    EditorController& controller_;
    ProjectPageValues& page_;
    ToolLibrary& tools_;
};

}  // namespace quarv
