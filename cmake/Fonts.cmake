# Copies free fonts from the system into <build>/assets/fonts under the names
# the text shape expects. A font that is not installed is simply left out: the
# program falls back to its single-stroke font for it.
#
# Each entry: the file name the program looks for, then the candidates in
# order of preference. Metric-compatible fonts where one exists (Liberation
# for Arial and Times New Roman, Carlito for Calibri); otherwise a free font of
# the same kind (DejaVu Serif for Georgia, DejaVu Sans for Verdana, Carlito
# for the humanist Trebuchet MS, DejaVu Sans Mono for Consolas). All are
# TrueType outlines, which is what the glyph reader expects.
set(QUARV_FONT_DIR ${PROJECT_BINARY_DIR}/assets/fonts)
file(MAKE_DIRECTORY ${QUARV_FONT_DIR})

set(QUARV_FONT_SOURCES
  "roboto-regular.ttf|/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"
  "roboto-bold.ttf|/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"
  "robotocondensed-regular.ttf|/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf"
  "arial.ttf|/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf|/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
  "calibri.ttf|/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"
  "georgia.ttf|/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
  "verdana.ttf|/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "times-new-roman.ttf|/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf|/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"
  "trebuchet-ms.ttf|/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"
  "tahoma.ttf|/usr/share/wine/fonts/tahoma.ttf"
  "consolas.ttf|/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
)

set(QUARV_FONT_OUTPUTS)
foreach(entry IN LISTS QUARV_FONT_SOURCES)
  string(REPLACE "|" ";" parts "${entry}")
  list(POP_FRONT parts target_name)
  set(found "")
  foreach(candidate IN LISTS parts)
    if(NOT found AND EXISTS "${candidate}")
      set(found "${candidate}")
    endif()
  endforeach()
  if(found)
    add_custom_command(
      OUTPUT ${QUARV_FONT_DIR}/${target_name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${found} ${QUARV_FONT_DIR}/${target_name}
      DEPENDS ${found}
      COMMENT "Font ${target_name} from ${found}"
      VERBATIM)
    list(APPEND QUARV_FONT_OUTPUTS ${QUARV_FONT_DIR}/${target_name})
  else()
    message(STATUS "Font for ${target_name} not installed; texts in it use the single-stroke font")
  endif()
endforeach()

add_custom_target(quarv_fonts ALL DEPENDS ${QUARV_FONT_OUTPUTS})
add_dependencies(quarv quarv_fonts)
