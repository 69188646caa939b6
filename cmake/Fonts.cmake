# Copies free fonts from the system into <build>/assets/fonts under the names
# the text shape expects. A font that is not installed is simply left out: the
# program falls back to its single-stroke font for it.
set(QUARV_FONT_DIR ${CMAKE_BINARY_DIR}/assets/fonts)
file(MAKE_DIRECTORY ${QUARV_FONT_DIR})
