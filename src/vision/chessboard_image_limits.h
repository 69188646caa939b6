#pragma once

// The decoding limits of OpenCV's image reader in the chessboard program, so
// that a decompression bomb or a header announcing a gigantic image is
// refused instead of exhausting memory. OpenCV reads them from the
// environment once, when the library is loaded: the editor therefore starts
// the program with them in its environment, and the program, run by hand
// without them, sets them and starts itself again. The last variable tells
// that the limits are in place. Plain C++ only: the program includes it too.
namespace quarv::chessboard_image_limits {

struct Variable {
    const char* name;
    const char* value;
};

inline constexpr Variable kVariables[] = {
    {"OPENCV_IO_MAX_IMAGE_WIDTH", "16384"},
    {"OPENCV_IO_MAX_IMAGE_HEIGHT", "16384"},
    {"OPENCV_IO_MAX_IMAGE_PIXELS", "67108864"},
    {"QUARV_HELPER_IMAGE_LIMITS", "1"},
};

}  // namespace quarv::chessboard_image_limits
