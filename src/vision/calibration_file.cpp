/*
 * Reads a calibration file within a size limit and decodes it.
 */
#include "vision/calibration_file.h"

#include "utils/bounded_read.h"

namespace quarv {

QString readCalibrationFileText(const QString& path) {
    return QString::fromUtf8(readRegularFile(path, kMaxCalibrationFileBytes));
}

}  // namespace quarv
