// Development tool: runs a contour vectoriser with its default settings on a
// photo and prints the contours as JSON, with the time of every step. For
// measuring and checking the pipelines outside the editor.
//
//   contour_tool IMAGE [--algorithm quarv|pythonLike|openCv] [--mm-per-px S]
//
// "pointsPx" are in processed-image pixels (see "widthPx" and "heightPx");
// "pointsMm" (with --mm-per-px) are source pixels times S.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <cstdio>
#include <exception>

#include "utils/format_error.h"
#include "utils/json_text.h"
#include "vision/contour_vectorizer.h"

namespace quarv {
namespace {

// Prints to stderr, which keeps stdout for the JSON, and returns 2 so that a script can tell a
// wrong command line from a failed run, which gives 1.
int usage() {
    std::fprintf(stderr,
                 "usage: contour_tool IMAGE [--algorithm quarv|pythonLike|openCv] "
                 "[--mm-per-px S]\n");
    return 2;
}

// Returns the exit code. What the vectoriser throws is not caught here but in main.
int run(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    ContourVectorizerSettings settings;
    std::optional<double> mmPerPixel;
    // Options are read in pairs of name and value. A last name without its value is left unread by
    // this loop and caught by the parity check after it.
    for (int i = 2; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (option == "--algorithm") {
            const auto algorithm = contourDetectionAlgorithmFromString(value);
            if (!algorithm) {
                return usage();
            }
            settings.algorithm = *algorithm;
        } else if (option == "--mm-per-px") {
            bool ok = false;
            mmPerPixel = value.toDouble(&ok);
            if (!ok) {
                return usage();
            }
        } else {
            return usage();
        }
    }
    // The program, the image and whole pairs make an even count. `contour_tool a.png --mm-per-px`
    // has 3 arguments, so it ends here.
    if (argc % 2 != 0) {
        return usage();
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", file.errorString().toUtf8().constData());
        return 1;
    }
    // The bytes are read before the clocks start, so disk time is in no figure.
    const QByteArray bytes = file.readAll();

    Json steps = Json::array();
    QElapsedTimer clock;
    QElapsedTimer total;
    clock.start();
    total.start();
    // The callback's clock gives the time since the previous call, or since the start for the
    // first one, and is then set back to zero. `total` runs on through all of it, so it also holds
    // the time spent in the callback and after its last call, and can exceed the sum of the steps.
    const ContourVectorizationResult result =
        ContourVectorizer().vectorizeBytes(bytes, settings, [&](const char* step) {
            steps.push_back(
                {{"step", step}, {"ms", static_cast<double>(clock.nsecsElapsed()) / 1e6}});
            clock.restart();
        });
    const double totalMs = static_cast<double>(total.nsecsElapsed()) / 1e6;

    // The source size is asked of the file again, since the result gives only the processed size.
    // When the reader can't tell it, the size is invalid and the scale falls back to 1. For a
    // source 4000 pixels wide processed at 1000, sx is 4: with S = 0.1, x = 250 becomes 250 * 4 *
    // 0.1 = 100 mm.
    const QSize source = QImageReader(path).size();
    const double sx = source.width() > 0 ? double(source.width()) / result.widthPx : 1;
    const double sy = source.height() > 0 ? double(source.height()) / result.heightPx : 1;
    Json contours = Json::array();
    for (const auto& contour : result.contoursPx) {
        Json px = Json::array();
        Json mm = Json::array();
        for (const QPointF& p : contour) {
            px.push_back({p.x(), p.y()});
            if (mmPerPixel) {
                mm.push_back({p.x() * sx * *mmPerPixel, p.y() * sy * *mmPerPixel});
            }
        }
        Json entry = {{"pointsPx", px}};
        // Without the option the key is left out, rather than written with an empty list.
        if (mmPerPixel) {
            entry["pointsMm"] = mm;
        }
        contours.push_back(entry);
    }
    const Json out = {{"image", path.toStdString()},
                      {"algorithm", toString(settings.algorithm).toStdString()},
                      {"widthPx", result.widthPx},
                      {"heightPx", result.heightPx},
                      {"steps", steps},
                      {"totalMs", totalMs},
                      {"contours", contours}};
    std::printf("%s\n", encodeJson(out, true).c_str());
    return 0;
}

}  // namespace
}  // namespace quarv

// Both handlers fall through to the final return, so a failure gives exit code 1 with its message
// on stderr.
int main(int argc, char** argv) {
    try {
        return quarv::run(argc, argv);
    } catch (const quarv::FormatError& error) {
        std::fprintf(stderr, "%s\n", error.message().toUtf8().constData());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}
