// libFuzzer harness of the preference file (interface settings and tool library).
#include "fuzz_entries.h"
#include "fuzz_harness.h"

QUARV_FUZZ_HARNESS(quarv::fuzz::readPreferences)
