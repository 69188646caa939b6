# The 3D foam page: our own HTML under assets/foam3d and the three.js files it
# loads, placed in <build>/assets/foam3d. three.js comes from the npm registry
# at build time, pinned by version and SHA-512; the program never reaches the
# network at run time.
set(QUARV_THREE_VERSION 0.180.0)
set(QUARV_THREE_SHA512
    a3eab2700319ae1f93b04d351aa594c5420a47500bd12f29abbcc3918390c3c1aa7d7f1bf15a022985281db8625f98feee1afc5ecb870d553afa09102502a0f7)

find_program(QUARV_NPM npm)
if(NOT QUARV_NPM)
  message(FATAL_ERROR "npm not found: the 3D foam page needs three.js from the npm registry. "
                      "Install Node.js with npm, or set QUARV_NPM to the npm program.")
endif()

set(QUARV_FOAM_PAGE_DIR ${PROJECT_BINARY_DIR}/assets/foam3d)
set(QUARV_THREE_DIR ${QUARV_FOAM_PAGE_DIR}/three)
set(QUARV_THREE_OUTPUTS ${QUARV_THREE_DIR}/three.module.min.js ${QUARV_THREE_DIR}/three.core.min.js
                        ${QUARV_THREE_DIR}/OrbitControls.js ${QUARV_THREE_DIR}/LICENSE)

add_custom_command(
  OUTPUT ${QUARV_THREE_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -DNPM=${QUARV_NPM} -DVERSION=${QUARV_THREE_VERSION}
          -DSHA512=${QUARV_THREE_SHA512} -DWORK_DIR=${PROJECT_BINARY_DIR}/npm
          -DOUT_DIR=${QUARV_THREE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/FetchThree.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/FetchThree.cmake ${PROJECT_SOURCE_DIR}/cmake/FoamPage.cmake
  COMMENT "three.js ${QUARV_THREE_VERSION} from the npm registry"
  VERBATIM)

add_custom_command(
  OUTPUT ${QUARV_FOAM_PAGE_DIR}/foam_simulation.html
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/assets/foam3d/foam_simulation.html
          ${QUARV_FOAM_PAGE_DIR}/foam_simulation.html
  DEPENDS ${PROJECT_SOURCE_DIR}/assets/foam3d/foam_simulation.html
  COMMENT "3D foam page"
  VERBATIM)

add_custom_target(quarv_foam_page ALL
                  DEPENDS ${QUARV_THREE_OUTPUTS} ${QUARV_FOAM_PAGE_DIR}/foam_simulation.html)
add_dependencies(quarv quarv_foam_page)
