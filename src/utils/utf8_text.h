#pragma once

#include <string_view>

namespace quarv {

// Whether the bytes are well-formed UTF-8: no stray continuation byte, no
// overlong form, no surrogate code point, nothing above U+10FFFF and no
// sequence cut off at the end. It agrees with Qt's UTF-8 decoder on what is
// an error, without building the decoded text.
bool isValidUtf8(std::string_view bytes);

}  // namespace quarv
