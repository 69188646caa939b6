/*
 * Draws test pictures whose geometry is known exactly. One function paints shapes as a mask and
 * turns it into a noisy, unevenly lit colour photo; another works backwards from camera pixels to
 * a posed chessboard; the last draws the board flat. They share no state, and both boards start
 * with a dark square in the corner.
 */
#include "vision/synthetic_images.h"

#include <QPainter>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

namespace quarv::test {

QImage photoOfShapes(QSize size, const std::vector<QPainterPath>& shapes, unsigned seed) {
    // The shapes, exactly, as a mask.
    QImage mask(size, QImage::Format_Grayscale8);
    // A new QImage holds undefined pixels, and 0 has to mean no shape here.
    mask.fill(0);
    {
        // The enclosing block ends the painter before the mask is read below.
        QPainter painter(&mask);
        // Edge pixels get grey levels in proportion to how much of them the shape covers, which
        // becomes the blend factor later.
        painter.setRenderHint(QPainter::Antialiasing);
        for (const QPainterPath& shape : shapes) {
            painter.fillPath(shape, Qt::white);
        }
    }
    // A fixed seed makes the picture repeatable from run to run, though the values of
    // normal_distribution may differ between standard libraries.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 6);
    cv::Mat photo(size.height(), size.width(), CV_8UC3);
    for (int y = 0; y < size.height(); ++y) {
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            // Lighting falls from 235 in the top-left to about 175 in the
            // bottom-right; the template stays dark under it.
            const double t = (double(x) / size.width() + double(y) / size.height()) / 2;
            const double bed = 235 - 60 * t;
            const double dark = 55 + 15 * t;
            const double coverage = m[x] / 255.0;
            // Blends bed and shape by coverage: a half-covered pixel in the top-left corner gets
            // 235 + (55 - 235) * 0.5 = 145.
            const double v = bed + (dark - bed) * coverage;
            for (int c = 0; c < 3; ++c) {
                photo.at<cv::Vec3b>(y, x)[c] =
                    cv::saturate_cast<uchar>(v + (c - 1) * 4 + noise(random));
            }
        }
    }
    // Blurring comes after the noise, so the noise is softened along with the edges.
    cv::GaussianBlur(photo, photo, cv::Size(3, 3), 0.8);
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y) {
        // Fetched per row because QImage pads its rows to whole 32-bit words.
        uchar* out = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const cv::Vec3b p = photo.at<cv::Vec3b>(y, x);
            // OpenCV keeps blue first and QImage's RGB888 red first, hence the swap.
            out[3 * x] = p[2];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[0];
        }
    }
    return image;
}

// Goes from image to board, so no pixel is left unfilled: undistort the pixel into a ray, meet the
// board plane, then look up the colour there. The image must be at least 2 x 2, as the footprint
// needs a neighbour in both directions.
cv::Mat renderChessboardView(const CameraModel& camera, cv::Size innerCorners, double squareMm,
                             const cv::Vec3d& rvec, const cv::Vec3d& tvec) {
    // The board lies in its own plane from (-square, -square), its white
    // margin, to the far margin; corner (0, 0) is the first inner corner.
    const int w = camera.imageSize.width, h = camera.imageSize.height;
    std::vector<cv::Point2f> pixels;
    pixels.reserve(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels.emplace_back(static_cast<float>(x), static_cast<float>(y));
        }
    }
    std::vector<cv::Point2f> rays;
    // With no rectification or new matrix given, the results are normalised coordinates, as the
    // inverse mapping expects. The inversion is iterative, so the tight criteria keep the rendered
    // corners accurate.
    cv::undistortPoints(
        pixels, rays, camera.cameraMatrix, camera.distCoeffs, cv::noArray(), cv::noArray(),
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-9));
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    // Board point (u, v, 0) maps to s (x, y, 1) by [r1 r2 t]; invert it.
    const cv::Matx33d toCamera(r(0, 0), r(0, 1), tvec[0], r(1, 0), r(1, 1), tvec[1], r(2, 0),
                               r(2, 1), tvec[2]);
    // The inverse exists only while the camera centre is off the board's plane.
    const cv::Matx33d toBoard = toCamera.inv();
    // Supersampled edges: each pixel averages a 3 x 3 grid of board samples
    // spread over the pixel's footprint, estimated from its neighbours.
    cv::Mat image(h, w, CV_8UC1);
    auto boardAt = [&](cv::Point2f ray) {
        const cv::Vec3d b = toBoard * cv::Vec3d(ray.x, ray.y, 1);
        return cv::Point2d(b[0] / b[2], b[1] / b[2]);
    };
    const double squaresX = innerCorners.width + 1, squaresY = innerCorners.height + 1;
    auto colour = [&](cv::Point2d b) {
        const double u = b.x / squareMm + 1,
                     v = b.y / squareMm + 1;  // in squares, from the board's corner
        // Besides painting the margin, this guarantees u and v are not negative for the parity
        // test below.
        if (u < 0 || v < 0 || u >= squaresX || v >= squaresY) {
            return 255.0;  // the white margin and the bed around it
        }
        return (static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v))) % 2 == 0 ? 20.0
                                                                                            : 235.0;
    };
    // Widens the board by one square: u = -0.5 is still white paper, while u = -1.5 is bed at 200.
    auto colourWithMargin = [&](cv::Point2d b) {
        const double u = b.x / squareMm + 1, v = b.y / squareMm + 1;
        if (u < -1 || v < -1 || u >= squaresX + 1 || v >= squaresY + 1) {
            return 200.0;  // the bed beyond the paper
        }
        return colour(b);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const cv::Point2d centre = boardAt(rays[i]);
            // The last column has no right neighbour, so it borrows the left one and the sign is
            // flipped when the step is formed; the last row does likewise.
            const cv::Point2d right = boardAt(rays[x + 1 < w ? i + 1 : i - 1]);
            const cv::Point2d down = boardAt(rays[y + 1 < h ? i + w : i - w]);
            const cv::Point2d du = (right - centre) * (x + 1 < w ? 1.0 : -1.0);
            const cv::Point2d dv = (down - centre) * (y + 1 < h ? 1.0 : -1.0);
            double sum = 0;
            for (int sy = -1; sy <= 1; ++sy) {
                for (int sx = -1; sx <= 1; ++sx) {
                    sum += colourWithMargin(centre + du * (sx / 3.0) + dv * (sy / 3.0));
                }
            }
            // An edge pixel with three dark samples of nine becomes (3 * 20 + 6 * 235) / 9, about
            // 163.
            image.at<uchar>(y, x) = cv::saturate_cast<uchar>(sum / 9);
        }
    }
    return image;
}

QImage flatChessboard(cv::Size innerCorners, int squarePx) {
    // Inner corners plus one gives the squares, and two more make the margins: 9 x 6 corners need
    // 12 x 9 squares.
    const int cols = innerCorners.width + 3, rows = innerCorners.height + 3;
    QImage image(cols * squarePx, rows * squarePx, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int r = 0; r <= innerCorners.height; ++r) {
        for (int c = 0; c <= innerCorners.width; ++c) {
            if ((r + c) % 2 == 0) {
                painter.fillRect((c + 1) * squarePx, (r + 1) * squarePx, squarePx, squarePx,
                                 Qt::black);
            }
        }
    }
    return image;
}

}  // namespace quarv::test
