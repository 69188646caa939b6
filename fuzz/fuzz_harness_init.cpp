#include <QGuiApplication>

#include "fuzz_entries.h"

// Once per harness process, before the first input: the application object
// the program makes before it reads any file (the preferences may hold
// values of picture types, which only exist beside one), then the fonts
// copied into the fuzz build's assets, so that text shapes get their
// outlines. The harnesses run on the offscreen platform.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Its own arguments: the fuzzer's are not the application's to read.
    static int argc = 1;
    static char name[] = "quarv_fuzzer";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    quarv::fuzz::prepareFuzzProcess(QStringLiteral(QUARV_BUILD_ASSETS_DIR));
    return 0;
}
