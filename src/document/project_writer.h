#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "shapes/shape_item.h"
#include "utils/json_text.h"

namespace quarv {

struct Document;
struct ViewState;

struct ProjectWriteOptions {
    bool includeSavedAt = true;
    // "ppm", "pan" and "activePlateauId".
    bool includeViewState = true;
};

// The project document object: the document, with the view's display flags
// among the "canvas" values and, when asked, its view state. The work area,
// thickness, G-code origin and top-level "shapes" repeat the first plateau
// (not the active one) so that readers of files without plateaus find them.
Json serializeProject(
    const Document& document, const ViewState& view, ProjectWriteOptions options = {},
    std::chrono::system_clock::time_point savedAt = std::chrono::system_clock::now());

// Writers of the values of a project document that others write their own
// way: a list of shapes, and the execution order ("executionOrderShapeIds").
using ShapeListWriter = std::function<Json(const ShapeList&)>;
using OrderWriter = std::function<Json(const std::vector<QString>&)>;

// The project document object as serializeProject makes it, with each list
// of shapes written by `listWriter` and the execution order by
// `orderWriter`.
Json serializeProjectWith(const Document& document, const ViewState& view,
                          ProjectWriteOptions options,
                          std::chrono::system_clock::time_point savedAt,
                          const ShapeListWriter& listWriter, const OrderWriter& orderWriter);

// Local date and time without zone: "2024-05-01T13:45:12.123", with three
// more digits when the microseconds are not zero.
QString formatSavedAt(std::chrono::system_clock::time_point time);

// The file text: two-space indentation.
std::string encodeProjectFile(const Json& document);

// The file text of the project, as encodeProjectFile(serializeProject(...))
// gives it, handed to `write` in parts of about a megabyte as it is made:
// every shape is serialized when its turn comes, so neither the whole
// document value nor a second copy of the text is ever built.
void writeProjectFile(
    const Document& document, const ViewState& view,
    const std::function<void(std::string_view part)>& write,
    std::chrono::system_clock::time_point savedAt = std::chrono::system_clock::now());

}  // namespace quarv
