#pragma once

#include <optional>
#include <string_view>

namespace quarv {

// Whether the bytes are well-formed UTF-8: no stray continuation byte, no
// overlong form, no surrogate code point, nothing above U+10FFFF and no
// sequence cut off at the end. It agrees with Qt's UTF-8 decoder on what is
// an error, without building the decoded text.
bool isValidUtf8(std::string_view bytes);

// The 16-bit Unicode form a text file is written in, "UTF-16LE" or
// "UTF-16BE", told by its byte order mark or, without one, by a zero byte
// beside each of its first characters (no UTF-8 text holds zero bytes);
// nothing for any other bytes. The program reads its text files as UTF-8:
// read so, such a file gives garbage, so it is named instead.
std::optional<std::string_view> utf16FormOf(std::string_view bytes);

}  // namespace quarv
