// libFuzzer harness of the DXF drawing reader (entities into shapes).
#include "fuzz_entries.h"
#include "fuzz_harness.h"

QUARV_FUZZ_HARNESS(quarv::fuzz::readDxfDrawing)
