#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <vector>

namespace quarv::fuzz {

// The entry functions of the fuzz harnesses: each reads the bytes of one kind
// of file the way the program reads that file, and returns. A refusal
// (FormatError, the readers' way of saying a file is malformed) is an answer,
// not a fault, and is swallowed. A broken promise of a reader (a shape with
// non-finite bounds, for instance) raises ReaderFault; any other exception, a
// crash or a sanitizer report is a fault too. The replay test feeds the seed
// corpora and the kept reproducers to the same functions.
class ReaderFault : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Prepares a harness process once: test-mode standard folders (nothing of
// the user's is read or written) and the runtime assets under
// `assetsDirectory` (the fonts of text shapes), when given.
void prepareFuzzProcess(const QString& assetsDirectory);

void readDxfDrawing(const QByteArray& bytes);
void readSvgDrawing(const QByteArray& bytes);
// Loads the project and writes the G-code program of every plateau.
void loadAndExportProject(const QByteArray& bytes);
void readContourBank(const QByteArray& bytes);
void readTutorialLibrary(const QByteArray& bytes);
void readCameraCalibration(const QByteArray& bytes);
// The interface settings and the tool library in a preference (ini) file.
void readPreferences(const QByteArray& bytes);
void readKeyboardShortcuts(const QByteArray& bytes);

struct FuzzEntry {
    // Also the folder of the entry's seed corpus (fuzz/corpus/<name>) and of
    // its reproducers (fuzz/reproducers/<name>), and the harness's name.
    const char* name;
    void (*run)(const QByteArray& bytes);
};

// Every entry, in the order above.
const std::vector<FuzzEntry>& fuzzEntries();

}  // namespace quarv::fuzz
