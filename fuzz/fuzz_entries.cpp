#include "fuzz_entries.h"

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "assets/runtime_assets.h"
#include "config/interface_settings.h"
#include "config/keyboard_shortcuts.h"
#include "config/user_preferences.h"
#include "contour_bank/contour_bank.h"
#include "document/project_gcode_programs.h"
#include "document/tool_library.h"
#include "dxf/dxf_importer.h"
#include "svg/svg_importer.h"
#include "tutorials/tutorial_library.h"
#include "utils/format_error.h"
#include "utils/import_limits.h"
#include "utils/json_text.h"
#include "vision/opencv_camera_calibration.h"

namespace quarv::fuzz {
namespace {

// The readers that take a path get the bytes through a file, written before
// and removed after each read. The name stays the same from one input to the
// next: the preference store keeps a cache entry per file name (and reads
// the file again each time), so new names would look like a leak to the
// fuzzer's leak check after every input.
class ScratchFile {
  public:
    ScratchFile(const QByteArray& bytes, const char* name) {
        static QTemporaryDir folder;
        if (!folder.isValid()) {
            throw ReaderFault("no scratch folder for the input file");
        }
        path_ = folder.filePath(QString::fromLatin1(name));
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            throw ReaderFault("cannot write the input file");
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() { QFile::remove(path_); }

    const QString& path() const { return path_; }

  private:
    QString path_;
};

void checkFinite(QRectF rect, const char* what) {
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height())) {
        throw ReaderFault(what);
    }
}

// The readers leave out every element whose numbers are not finite or are
// absurd, so each shape they return has finite bounds.
void checkDrawingShapes(const ShapeList& shapes) {
    for (const ShapePtr& shape : shapes) {
        checkFinite(shape->worldBounds(), "imported shape with non-finite bounds");
    }
}

}  // namespace

void prepareFuzzProcess(const QString& assetsDirectory) {
    QStandardPaths::setTestModeEnabled(true);
    if (!assetsDirectory.isEmpty()) {
        loadRuntimeAssetsNow(assetsDirectory);
    }
}

void readDxfDrawing(const QByteArray& bytes) {
    // As the import button reads a drawing: malformed UTF-8 becomes
    // replacement characters, a text in a 16-bit form is refused. The DXF
    // reader refuses only a polyline of more records than it keeps.
    try {
        ImportReport report;
        refuseSixteenBitDrawing(bytes);
        checkDrawingShapes(DxfImporter().importBytes(bytes, &report));
    } catch (const FormatError&) {
    }
}

void readSvgDrawing(const QByteArray& bytes) {
    try {
        ImportReport report;
        checkDrawingShapes(SvgImporter().import(QString::fromUtf8(bytes), &report));
    } catch (const FormatError&) {
    }
}

void loadAndExportProject(const QByteArray& bytes) {
    try {
        exportProjectPrograms(bytes);
    } catch (const FormatError&) {
    }
}

void readContourBank(const QByteArray& bytes) {
    try {
        const ScratchFile file(bytes, "bank.qbank");
        const ContourBankFile bank = ContourBankStore().load(file.path());
        encodeJson(bank.toJson(), false);
        // Shapes kept as the text they were read from are saved as the same
        // shapes built.
        ContourBankFile built = bank;
        for (ContourBankEntry& entry : built.entries) {
            entry.shapes = std::vector<Json>(entry.shapes.values());
        }
        const auto text = [](const ContourBankFile& of) {
            std::string out;
            writeContourBankText(of, MicroTime{},
                                 [&out](const std::string& piece) { out += piece; });
            return out;
        };
        if (text(bank) != text(built)) {
            throw ReaderFault("a bank read back saves other text than its built shapes");
        }
    } catch (const FormatError&) {
    }
}

void readTutorialLibrary(const QByteArray& bytes) {
    try {
        const ScratchFile file(bytes, "library.qtuto");
        tutorialLibraryText(readTutorialLibraryFile(file.path()));
    } catch (const FormatError&) {
    }
}

void readCameraCalibration(const QByteArray& bytes) {
    std::unique_ptr<OpenCvCameraCalibration> calibration;
    try {
        calibration = std::make_unique<OpenCvCameraCalibration>(
            OpenCvCameraCalibration::fromJsonString(QString::fromUtf8(bytes)));
    } catch (const FormatError&) {
        return;
    }
    // What the contour capture does with a loaded calibration, on a small
    // photo: its summary, the corrected image and the pixel mappings. A file
    // that loads can calibrate: its mappings give finite millimetres.
    calibration->summary();
    QImage photo(16, 12, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    calibration->undistort(photo);
    for (const QPointF pixel : {QPointF(0, 0), QPointF(8, 6), QPointF(1920, 1080)}) {
        const QPointF mapped = calibration->pixelToMillimeters(pixel);
        const QPointF scaled = calibration->pixelToMillimetersWithLocalScale(pixel);
        if (!std::isfinite(mapped.x()) || !std::isfinite(mapped.y()) ||
            !std::isfinite(scaled.x()) || !std::isfinite(scaled.y()) ||
            !std::isfinite(calibration->localMmPerPixel(pixel))) {
            throw ReaderFault("a loaded calibration maps a pixel to no finite point");
        }
    }
}

void readPreferences(const QByteArray& bytes) {
    const ScratchFile file(bytes, "prefs.ini");
    // A refused file is not read at all: the program runs on the defaults.
    UserPreferences preferences(file.path());
    if (preferences.refusal()) {
        return;
    }
    QSettings& settings = preferences.settings();
    // Every value stays a text: none is decoded from a binary form.
    for (const QString& key : settings.allKeys()) {
        const int type = settings.value(key).typeId();
        if (type != QMetaType::UnknownType && type != QMetaType::QString &&
            type != QMetaType::QStringList && type != QMetaType::QByteArray) {
            throw ReaderFault("a stored value decoded as something else than text");
        }
    }
    const InterfaceSettings values = readInterfaceSettings(settings, InterfaceSettings());
    // Stored sizes and speeds are clamped into the machine's bounds.
    const QSizeF area = values.workAreaMm;
    if (!(area.width() >= 1 && area.width() <= 100000 && area.height() >= 1 &&
          area.height() <= 100000 && values.maxTravelSpeedMmMin >= 1 &&
          values.maxTravelSpeedMmMin <= 300000)) {
        throw ReaderFault("work area or speed outside the bounds");
    }
    const ToolLibraryStore tools(settings);
    tools.loadToolLibraryFromPrefs();
    tools.loadDefaultToolPresetIdFromPrefs();
}

void readKeyboardShortcuts(const QByteArray& bytes) {
    const ScratchFile file(bytes, "keyboard_shortcuts.json");
    const KeyboardShortcutConfig config = KeyboardShortcutStore(file.path()).load();
    encodeJson(config.toJson(), true);
}

const std::vector<FuzzEntry>& fuzzEntries() {
    static const std::vector<FuzzEntry> entries{
        {"dxf", readDxfDrawing},
        {"svg", readSvgDrawing},
        {"project", loadAndExportProject},
        {"bank", readContourBank},
        {"tutorials", readTutorialLibrary},
        {"calibration", readCameraCalibration},
        {"preferences", readPreferences},
        {"shortcuts", readKeyboardShortcuts},
    };
    return entries;
}

}  // namespace quarv::fuzz
