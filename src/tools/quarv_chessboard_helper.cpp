// quarv_chessboard_helper: the chessboard program the editor runs as a child
// process.
//
//   quarv_chessboard_helper detect IMAGE --cols C --rows R
//       Prints {"found", "width", "height", "points": [[x, y], ...]}.
//   quarv_chessboard_helper calibrate FOLDER --cols C --rows R --square-mm S
//                           --output FILE --preview PICTURE
//       Calibrates the camera on the chessboard photos of FOLDER, writes the
//       calibration file and an undistorted preview, and prints one line per
//       photo followed by the summary {"accepted", "total", "rms",
//       "scale_samples"} as the last line.
//
// C and R count the inner corners along a row and along a column. Exit code 0
// means success; any other code comes with the reason on standard error.
// `calibrate` exits with 3 (kTooSimilarViewsExitCode) when the board shows at
// nearly the same pose on the photos, and writes nothing then.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "vision/calibration_views.h"
#include "vision/chessboard_image_limits.h"
#include "vision/chessboard_search.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A failure reported on standard error with exit code 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Views too much alike to calibrate: exit code kTooSimilarViewsExitCode.
struct TooSimilarViews : Failure {
    using Failure::Failure;
};

// The image limits come in the environment when the editor starts the
// helper; run by hand without them, it sets them and starts itself again.
void enforceImageLimits(char** argv) {
    if (std::getenv("QUARV_HELPER_IMAGE_LIMITS") != nullptr) {
        return;
    }
    for (const auto& variable : quarv::chessboard_image_limits::kVariables) {
        ::setenv(variable.name, variable.value, 1);
    }
    ::execv("/proc/self/exe", argv);
    // Without /proc the library's own, looser limits stay in force.
}

// The positional arguments and the "--name value" options after the command.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    std::string option(const std::string& name) const {
        const auto it = options.find(name);
        if (it == options.end()) {
            throw Failure("Option manquante: --" + name);
        }
        return it->second;
    }
    int count(const std::string& name) const {
        const std::string text = option(name);
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || *end != '\0' || value < 2 || value > 1000) {
            throw Failure("Valeur invalide pour --" + name + ": " + text);
        }
        return static_cast<int>(value);
    }
};

Arguments parseArguments(int argc, char** argv, int first) {
    Arguments args;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0 && i + 1 < argc) {
            args.options[a.substr(2)] = argv[++i];
        } else {
            args.positional.push_back(a);
        }
    }
    return args;
}

cv::Mat readImage(const std::string& path) {
    cv::Mat image;
    try {
        image = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        image.release();
    }
    return image;
}

int detect(const Arguments& args) {
    if (args.positional.size() != 1) {
        throw Failure("Usage: detect IMAGE --cols C --rows R");
    }
    const cv::Size pattern(args.count("cols"), args.count("rows"));
    const cv::Mat image = readImage(args.positional[0]);
    if (image.empty()) {
        throw Failure("Image illisible: " + args.positional[0]);
    }
    const std::vector<cv::Point2f> corners = quarv::findChessboardCorners(image, pattern);
    Json points = Json::array();
    for (const cv::Point2f& p : corners) {
        points.push_back({p.x, p.y});
    }
    const Json answer = {{"found", !corners.empty()},
                         {"width", image.cols},
                         {"height", image.rows},
                         {"points", points}};
    std::printf("%s\n", answer.dump().c_str());
    return 0;
}

// One photo on which the whole board was found.
struct View {
    std::string name;
    std::vector<cv::Point2f> corners;
};

bool isPhoto(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

bool samePath(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

Json matrixJson(const cv::Mat& m) {
    Json rows = Json::array();
    for (int r = 0; r < m.rows; ++r) {
        Json row = Json::array();
        for (int c = 0; c < m.cols; ++c) {
            row.push_back(m.at<double>(r, c));
        }
        rows.push_back(row);
    }
    return rows;
}

// Centre and millimetres per pixel of every board square of the views whose
// board lies in the reference view's plane (the machine bed), gathered into
// a grid of zones over the image: one sample per zone, at the mean position,
// with the median scale.
Json localScaleSamples(const std::vector<std::vector<cv::Point2f>>& undistorted,
                       const std::vector<cv::Mat>& rvecs, const std::vector<cv::Mat>& tvecs,
                       cv::Size pattern, double squareMm, cv::Size imageSize) {
    constexpr int kZonesX = 6, kZonesY = 4;
    // Views tilted or raised more than this from the reference plane are left out.
    constexpr double kMaxPlaneAngleDeg = 5, kMaxPlaneDistanceRatio = 0.03;
    auto plane = [&](std::size_t i) {
        cv::Mat r;
        cv::Rodrigues(rvecs[i], r);
        const cv::Vec3d normal(r.at<double>(0, 2), r.at<double>(1, 2), r.at<double>(2, 2));
        const cv::Vec3d t(tvecs[i]);
        return std::make_pair(normal, normal.dot(t));
    };
    const auto [refNormal, refDistance] = plane(0);
    struct Zone {
        double sx = 0, sy = 0;
        std::vector<double> scales;
    };
    std::vector<Zone> zones(kZonesX * kZonesY);
    for (std::size_t v = 0; v < undistorted.size(); ++v) {
        const auto [normal, distance] = plane(v);
        const double angle = std::acos(std::clamp(std::abs(normal.dot(refNormal)), 0.0, 1.0));
        if (angle * 180 / CV_PI > kMaxPlaneAngleDeg ||
            std::abs(std::abs(distance) - std::abs(refDistance)) >
                kMaxPlaneDistanceRatio * std::abs(refDistance)) {
            continue;
        }
        const auto& c = undistorted[v];
        for (int row = 0; row + 1 < pattern.height; ++row) {
            for (int col = 0; col + 1 < pattern.width; ++col) {
                const cv::Point2f q[4] = {
                    c[row * pattern.width + col], c[row * pattern.width + col + 1],
                    c[(row + 1) * pattern.width + col + 1], c[(row + 1) * pattern.width + col]};
                double area = 0;
                for (int k = 0; k < 4; ++k) {
                    area += q[k].x * q[(k + 1) % 4].y - q[(k + 1) % 4].x * q[k].y;
                }
                area = std::abs(area) / 2;
                if (area <= 0) {
                    continue;
                }
                const cv::Point2f centre = (q[0] + q[1] + q[2] + q[3]) * 0.25f;
                const int zx =
                    std::clamp(int(centre.x * kZonesX / imageSize.width), 0, kZonesX - 1);
                const int zy =
                    std::clamp(int(centre.y * kZonesY / imageSize.height), 0, kZonesY - 1);
                Zone& zone = zones[zy * kZonesX + zx];
                zone.sx += centre.x;
                zone.sy += centre.y;
                zone.scales.push_back(squareMm / std::sqrt(area));
            }
        }
    }
    Json samples = Json::array();
    for (Zone& zone : zones) {
        if (zone.scales.empty()) {
            continue;
        }
        const double n = static_cast<double>(zone.scales.size());
        std::nth_element(zone.scales.begin(), zone.scales.begin() + zone.scales.size() / 2,
                         zone.scales.end());
        samples.push_back({{"x", zone.sx / n},
                           {"y", zone.sy / n},
                           {"mm_per_pixel", zone.scales[zone.scales.size() / 2]}});
    }
    return samples;
}

void writeFile(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw Failure("Ecriture impossible: " + temporary.string());
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        throw Failure("Ecriture impossible: " + path.string());
    }
}

int calibrate(const Arguments& args) {
    if (args.positional.size() != 1) {
        throw Failure(
            "Usage: calibrate FOLDER --cols C --rows R --square-mm S --output FILE --preview "
            "PICTURE");
    }
    const fs::path folder = args.positional[0];
    const cv::Size pattern(args.count("cols"), args.count("rows"));
    const std::string squareText = args.option("square-mm");
    char* end = nullptr;
    const double squareMm = std::strtod(squareText.c_str(), &end);
    if (end == squareText.c_str() || *end != '\0' || !(squareMm > 0) || !std::isfinite(squareMm)) {
        throw Failure("Valeur invalide pour --square-mm: " + squareText);
    }
    const fs::path output = args.option("output");
    const fs::path preview = args.option("preview");

    std::vector<fs::path> photos;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // A preview left by an earlier run is undistorted: it must not count.
        if (entry.is_regular_file() && isPhoto(entry.path()) && !samePath(entry.path(), preview)) {
            photos.push_back(entry.path());
        }
    }
    if (error) {
        throw Failure("Dossier illisible: " + folder.string());
    }
    std::sort(photos.begin(), photos.end());

    std::vector<View> views;
    cv::Size imageSize;
    cv::Mat firstImage;
    for (const fs::path& photo : photos) {
        const std::string name = photo.filename().string();
        const cv::Mat image = readImage(photo.string());
        if (image.empty()) {
            std::printf("%s: illisible\n", name.c_str());
            continue;
        }
        if (!views.empty() && image.size() != imageSize) {
            std::printf("%s: taille differente, ignoree\n", name.c_str());
            continue;
        }
        std::vector<cv::Point2f> corners = quarv::findChessboardCorners(
            image, pattern, quarv::ChessboardSearchOrder::classicFirst);
        if (corners.empty()) {
            std::printf("%s: echiquier non trouve\n", name.c_str());
            continue;
        }
        if (std::max(image.cols, image.rows) > quarv::kChessboardSearchMaxSide) {
            // Found on a reduced copy: refine on the full photo.
            cv::Mat grey;
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
            cv::cornerSubPix(
                grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.001));
        }
        std::printf("%s: echiquier trouve\n", name.c_str());
        if (views.empty()) {
            imageSize = image.size();
            firstImage = image;
        }
        views.push_back({name, std::move(corners)});
    }
    constexpr std::size_t kMinViews = 3;
    if (views.size() < kMinViews) {
        throw Failure("Echiquier trouve sur " + std::to_string(views.size()) + " image(s) sur " +
                      std::to_string(photos.size()) + "; il en faut au moins " +
                      std::to_string(kMinViews) + ".");
    }

    std::vector<cv::Point3f> board;
    for (int row = 0; row < pattern.height; ++row) {
        for (int col = 0; col < pattern.width; ++col) {
            board.emplace_back(static_cast<float>(col * squareMm),
                               static_cast<float>(row * squareMm), 0.0f);
        }
    }
    std::vector<std::vector<cv::Point3f>> objectPoints(views.size(), board);
    std::vector<std::vector<cv::Point2f>> imagePoints;
    for (const View& view : views) {
        imagePoints.push_back(view.corners);
    }
    cv::Mat cameraMatrix, distCoeffs;
    std::vector<cv::Mat> rvecs, tvecs;
    const double rms = cv::calibrateCamera(objectPoints, imagePoints, imageSize, cameraMatrix,
                                           distCoeffs, rvecs, tvecs);
    // Views of one pose fit any camera with a small error: refused before
    // anything is written, so an earlier calibration file stays in place.
    const int poses = quarv::countDistinctPoses(rvecs, tvecs);
    if (poses < quarv::kMinDistinctPoses) {
        throw TooSimilarViews("Vues trop semblables: le damier est a " + std::to_string(poses) +
                              " pose(s) distincte(s) sur " + std::to_string(views.size()) +
                              " image(s); il en faut au moins " +
                              std::to_string(quarv::kMinDistinctPoses) + ".");
    }
    const cv::Mat newCameraMatrix =
        cv::getOptimalNewCameraMatrix(cameraMatrix, distCoeffs, imageSize, 0, imageSize);

    cv::Mat undistortedPreview;
    cv::undistort(firstImage, undistortedPreview, cameraMatrix, distCoeffs, newCameraMatrix);
    if (!cv::imwrite(preview.string(), undistortedPreview)) {
        std::printf("apercu non ecrit: %s\n", preview.string().c_str());
    }

    std::vector<std::vector<cv::Point2f>> undistorted(views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        cv::undistortPoints(views[i].corners, undistorted[i], cameraMatrix, distCoeffs,
                            cv::noArray(), newCameraMatrix);
    }
    // The first view's board is taken as the bed: its plane coordinates, in
    // units of pxPerMm per millimetre, keep about the photo's own scale.
    const std::vector<cv::Point2f>& reference = undistorted.front();
    double neighbourSum = 0;
    int neighbourCount = 0;
    for (int row = 0; row < pattern.height; ++row) {
        for (int col = 0; col + 1 < pattern.width; ++col) {
            neighbourSum += cv::norm(reference[row * pattern.width + col + 1] -
                                     reference[row * pattern.width + col]);
            ++neighbourCount;
        }
    }
    const double pxPerMm = neighbourSum / neighbourCount / squareMm;
    std::vector<cv::Point2f> plane;
    for (const cv::Point3f& p : board) {
        plane.emplace_back(static_cast<float>(p.x * pxPerMm), static_cast<float>(p.y * pxPerMm));
    }
    const cv::Mat homography = cv::findHomography(reference, plane);
    const Json samples = localScaleSamples(undistorted, rvecs, tvecs, pattern, squareMm, imageSize);

    Json distortion = Json::array();
    for (int i = 0; i < static_cast<int>(distCoeffs.total()); ++i) {
        distortion.push_back(distCoeffs.at<double>(i));
    }
    Json file = {{"camera_matrix", matrixJson(cameraMatrix)},
                 {"dist_coeffs", Json::array({distortion})},
                 {"new_camera_matrix", matrixJson(newCameraMatrix)},
                 {"homography", homography.empty() ? Json() : matrixJson(homography)},
                 {"px_per_mm", pxPerMm},
                 {"local_scale_samples", samples},
                 {"image_size", {imageSize.width, imageSize.height}},
                 {"rms", rms},
                 {"pattern", {pattern.width, pattern.height}},
                 {"square_mm", squareMm},
                 {"reference_image", views.front().name}};
    writeFile(output, file.dump(2) + "\n");

    const Json summary = {{"accepted", views.size()},
                          {"total", photos.size()},
                          {"rms", rms},
                          {"scale_samples", samples.size()}};
    std::printf("%s\n", summary.dump().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    enforceImageLimits(argv);
    // Standard error carries only the reason of a failure.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: quarv_chessboard_helper detect|calibrate ...\n");
        return 2;
    }
    const std::string command = argv[1];
    try {
        const Arguments args = parseArguments(argc, argv, 2);
        if (command == "detect") {
            return detect(args);
        }
        if (command == "calibrate") {
            return calibrate(args);
        }
        std::fprintf(stderr, "Commande inconnue: %s\n", command.c_str());
        return 2;
    } catch (const TooSimilarViews& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return quarv::kTooSimilarViewsExitCode;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
