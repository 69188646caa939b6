/*
 * Runs the path and file name helpers through one table, where each row holds a description, a
 * call and the expected text. The helpers work on strings alone, so Windows and POSIX paths are
 * tested side by side on any platform and no file has to exist.
 */
#include "utils/path_names.h"

#include <gtest/gtest.h>

#include <functional>

namespace quarv {
namespace {

struct PathCase {
    const char* operation;
    // Wrapping the call lets helpers with different parameters share one table, and it runs only
    // when the loop reaches its row.
    std::function<QString()> run;
    QString expected;
};

TEST(PathNames, EveryOperationGivesTheExpectedText) {
    // Once a path contains a backslash, that is the separator, so "C:\a/x\b/c.dxf" is cut before
    // "\b" although a slash follows later. Extensions are compared without regard to case, and one
    // that already fits keeps its spelling. The short project extension is replaced by the long
    // one, while an unrelated one such as ".txt" stays and gets the project extension appended. A
    // name that is blank once its extension is cut becomes "program".
    const std::vector<PathCase> cases = {
        {"separator of a Windows path", [] { return pathSeparator("C:\\a\\b.dxf"); }, "\\"},
        {"separator of a POSIX path", [] { return pathSeparator("/home/u/b.dxf"); }, "/"},
        {"separator of a bare name", [] { return pathSeparator("b.dxf"); }, "/"},
        {"directory of a root file", [] { return directoryFromPath("/file.dxf"); }, ""},
        {"directory of a Windows path", [] { return directoryFromPath("C:\\a\\b.dxf"); }, "C:\\a"},
        {"directory split at the last backslash",
         [] { return directoryFromPath("C:\\a/x\\b/c.dxf"); }, "C:\\a/x"},
        {"directory of a bare name", [] { return directoryFromPath("plan.dxf"); }, ""},
        {"extension without dot", [] { return ensureExtension("plan", "dxf"); }, "plan.dxf"},
        {"extension already there in capitals", [] { return ensureExtension("plan.DXF", ".dxf"); },
         "plan.DXF"},
        {"extension of an empty path", [] { return ensureExtension("", "dxf"); }, ""},
        {"project extension from .QRV",
         [] { return ensureProjectFileExtension("C:\\plans\\wing.QRV"); }, "C:\\plans\\wing.quarv"},
        {"project extension kept in capitals",
         [] { return ensureProjectFileExtension("wing.QUARV"); }, "wing.QUARV"},
        {"project extension appended", [] { return ensureProjectFileExtension("wing.txt"); },
         "wing.txt.quarv"},
        {"project extension of an empty path", [] { return ensureProjectFileExtension(""); }, ""},
        {"project base name", [] { return baseNameWithoutAnyExtension("C:\\plans\\wing.quarv"); },
         "wing"},
        {"project base name of .qrv", [] { return baseNameWithoutAnyExtension("/p/wing.Qrv"); },
         "wing"},
        {"project base name of another extension",
         [] { return baseNameWithoutAnyExtension("wing.txt.quarv"); }, "wing.txt"},
        {"extension as long as the name",
         [] { return baseNameWithoutAnyExtension("C:\\p\\.quarv"); }, ".quarv"},
        {"leading dot is not cut", [] { return baseNameWithoutAnyExtension("/home/u/.profile"); },
         ".profile"},
        {"blank base name", [] { return baseNameWithoutAnyExtension("C:\\p\\   .quarv"); },
         "program"},
        {"program base name in capitals",
         [] { return baseNameWithoutExtension("D:\\out\\part.GCODE", ".gcode"); }, "part"},
        {"other extension cut at the last dot",
         [] { return baseNameWithoutExtension("part.rev.tap", ".gcode"); }, "part.rev"},
        {"blank program name", [] { return baseNameWithoutExtension("  .gcode", ".gcode"); },
         "program"},
        {"name without any dot", [] { return baseNameWithoutExtension("/out/job", ".gcode"); },
         "job"},
    };
    for (const PathCase& c : cases) {
        // A mismatch does not end the loop, so the remaining rows still run, and the description
        // tells which row failed.
        EXPECT_EQ(c.run(), c.expected) << c.operation;
    }
}

}  // namespace
}  // namespace quarv
