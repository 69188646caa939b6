# Prints the stored form of a tutorial administrator code, for the build
# option QUARV_TUTORIAL_ADMIN_CODE_HASH or the preference
# quarv_tutorial_admin_pin:
#
#   cmake -DCODE=1234 -P cmake/TutorialAdminCode.cmake
#
# The form is "sha256i:<iterations>:<salt>:<hash>": the hash starts as the
# SHA-256 (hexadecimal) of "<salt>:<code>" and is then replaced, one less time
# than the iteration count, by the SHA-256 of "<salt>:<previous hash>".
if(NOT CODE MATCHES "^[0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "CODE must be exactly four digits")
endif()
string(RANDOM LENGTH 32 ALPHABET 0123456789abcdef salt)
set(iterations 10000)
string(SHA256 hash "${salt}:${CODE}")
math(EXPR rest "${iterations} - 1")
foreach(i RANGE 1 ${rest})
  string(SHA256 hash "${salt}:${hash}")
endforeach()
message("sha256i:${iterations}:${salt}:${hash}")
