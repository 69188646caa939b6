// libFuzzer harness of the SVG drawing reader (outlines into paths).
#include "fuzz_entries.h"
#include "fuzz_harness.h"

QUARV_FUZZ_HARNESS(quarv::fuzz::readSvgDrawing)
