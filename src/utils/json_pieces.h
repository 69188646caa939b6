#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_text.h"

namespace quarv {

// The texts encodeJson gives a real (`formatJsonReal`) and a string (quoted,
// quotes, backslash and control characters escaped, the rest of the UTF-8
// copied as it is), appended to `out`: for writers of ready JSON text.
void appendJsonReal(double value, std::string& out);
void appendJsonString(std::string_view text, std::string& out);

// Appends to `out` the compact text of a value (as encodeJson gives it) in
// which binary values stand for ready JSON texts: each is replaced by the
// piece its subtype numbers, copied as it is. Lets a writer reuse the texts
// of unchanged parts (and reserve room for the whole text beforehand).
void encodeJsonWithPieces(const Json& value, const std::vector<std::string_view>& pieces,
                          std::string& out);

// Writes the text of the value a binary placeholder stands for: `piece` is
// the number its subtype holds, `depth` its level in the document (what an
// indented text needs). It appends to `out`, or first takes away what `out`
// holds so far, for a writer that hands the text on in parts.
using JsonPieceWriter = std::function<void(std::uint64_t piece, int depth, std::string& out)>;

// Appends to `out` the text of a value, compact or indented as encodeJson
// writes it, in which `writePiece` writes every binary value.
void encodeJsonWithPieces(const Json& value, bool indented, const JsonPieceWriter& writePiece,
                          std::string& out);

}  // namespace quarv
