// libFuzzer harness of the contour bank file reader.
#include "fuzz_entries.h"
#include "fuzz_harness.h"

QUARV_FUZZ_HARNESS(quarv::fuzz::readContourBank)
