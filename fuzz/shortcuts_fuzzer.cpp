// libFuzzer harness of the keyboard shortcut file reader.
#include "fuzz_entries.h"
#include "fuzz_harness.h"

QUARV_FUZZ_HARNESS(quarv::fuzz::readKeyboardShortcuts)
