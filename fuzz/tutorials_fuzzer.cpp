// libFuzzer harness of the tutorial library file reader.
#include "fuzz_entries.h"
#include "fuzz_harness.h"

QUARV_FUZZ_HARNESS(quarv::fuzz::readTutorialLibrary)
