// libFuzzer harness of the camera calibration reader and the mappings of a loaded calibration.
#include "fuzz_entries.h"
#include "fuzz_harness.h"

QUARV_FUZZ_HARNESS(quarv::fuzz::readCameraCalibration)
