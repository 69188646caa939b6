#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/json_text.h"

namespace quarv {

// Appends to `out` the compact text of a value (as encodeJson gives it) in
// which binary values stand for ready JSON texts: each is replaced by the
// piece its subtype numbers, copied as it is. Lets a writer reuse the texts
// of unchanged parts (and reserve room for the whole text beforehand).
void encodeJsonWithPieces(const Json& value, const std::vector<std::string_view>& pieces,
                          std::string& out);

}  // namespace quarv
