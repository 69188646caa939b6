// libFuzzer harness of the project reader, followed by the G-code export of every plateau.
#include "fuzz_entries.h"
#include "fuzz_harness.h"

QUARV_FUZZ_HARNESS(quarv::fuzz::loadAndExportProject)
