# Run as a script at build time (cmake -P): fetches the three.js package from
# the npm registry with npm itself, checks the tarball against the pinned
# SHA-512 and copies the files the foam page loads into OUT_DIR. Any failure
# stops the build with a message that says what went wrong.
#
# Inputs: NPM, VERSION, SHA512 (hex), WORK_DIR, OUT_DIR.
foreach(var NPM VERSION SHA512 WORK_DIR OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FetchThree.cmake: ${var} is not set")
  endif()
endforeach()

set(tarball ${WORK_DIR}/three-${VERSION}.tgz)
file(MAKE_DIRECTORY ${WORK_DIR})

set(have_tarball FALSE)
if(EXISTS ${tarball})
  file(SHA512 ${tarball} actual)
  if(actual STREQUAL SHA512)
    set(have_tarball TRUE)
  endif()
endif()

if(NOT have_tarball)
  file(REMOVE ${tarball})
  execute_process(
    COMMAND ${NPM} pack three@${VERSION} --silent --pack-destination ${WORK_DIR}
    WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS ${tarball})
    message(FATAL_ERROR "Could not fetch three@${VERSION} from the npm registry "
                        "(npm pack exited with '${status}'):\n${err}${out}\n"
                        "The 3D foam page needs it; check the network or the npm configuration.")
  endif()
  file(SHA512 ${tarball} actual)
  if(NOT actual STREQUAL SHA512)
    file(REMOVE ${tarball})
    message(FATAL_ERROR "three@${VERSION} from the npm registry does not match the pinned "
                        "SHA-512:\n  expected ${SHA512}\n  got      ${actual}")
  endif()
endif()

set(extract_dir ${WORK_DIR}/three-${VERSION})
file(REMOVE_RECURSE ${extract_dir})
file(ARCHIVE_EXTRACT INPUT ${tarball} DESTINATION ${extract_dir}
     PATTERNS package/LICENSE package/build/three.module.min.js package/build/three.core.min.js
              package/examples/jsm/controls/OrbitControls.js)
file(MAKE_DIRECTORY ${OUT_DIR})
foreach(file IN ITEMS LICENSE build/three.module.min.js build/three.core.min.js
                      examples/jsm/controls/OrbitControls.js)
  if(NOT EXISTS ${extract_dir}/package/${file})
    message(FATAL_ERROR "three@${VERSION} from the npm registry has no ${file}")
  endif()
  get_filename_component(name ${file} NAME)
  file(COPY_FILE ${extract_dir}/package/${file} ${OUT_DIR}/${name} ONLY_IF_DIFFERENT)
endforeach()
