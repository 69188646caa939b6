#include "fuzz_entries.h"

// Once per harness process, before the first input: the fonts copied into
// the fuzz build's assets, so that text shapes get their outlines.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quarv::fuzz::prepareFuzzProcess(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
    return 0;
}
