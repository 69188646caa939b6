// The camera import from the editor page to the document, through the real
// capture dialog and the image-folder camera.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPainterPath>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "page/page_fixture.h"
#include "shapes/watermark_item.h"
#include "ui/dialogs/contour_detection_dialog.h"
#include "ui/snack_bar.h"
#include "vision/synthetic_images.h"

namespace quarv {
namespace {

struct CameraImportTest : PageFixture {
    // Waits for the capture dialog, photographs, detects, ticks the
    // watermark and imports; `prepare` runs once the cameras are listed.
    void driveCapture(const std::function<void(ContourDetectionDialog&)>& prepare) {
        // The timer merely queues the drive, so this returns before anything has happened and has
        // to be called ahead of the click that opens the dialog. The callback runs later from the
        // event loop, when the argument behind the `prepare` reference may be gone, hence the
        // capture by copy.
        QTimer::singleShot(0, [prepare] {
            ContourDetectionDialog* dialog = nullptr;
            // An ASSERT returns from this callback and not from the test; it keeps the lines below
            // from using a null dialog.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    dialog =
                        qobject_cast<ContourDetectionDialog*>(QApplication::activeModalWidget());
                    return dialog && !dialog->model().loadingCameras();
                },
                3000));
            prepare(*dialog);
            dialog->captureButton()->click();
            // The photo arrives while the event loop runs, so detection has to wait for it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->model().hasPhoto(); }, 3000));
            dialog->detectButton()->click();
            dialog->watermarkBox()->click();
            EXPECT_TRUE(dialog->importButton()->isEnabled())
                << dialog->model().status().toStdString();
            dialog->importButton()->click();
            // An import that did not close the dialog would leave it modal and waiting; closing it
            // here lets the caller's checks run and fail instead.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
    }
};

// A photo of a 100 x 50 mm rectangle: 1200 x 900 pixels, uneven light and
// noise, at the given millimetres per pixel.
void writeRectanglePhoto(const QString& path, double mmPerPixel) {
    QPainterPath rectangle;
    // At 0.2 mm per pixel this is 500 x 250 pixels, at 0.25 it is 400 x 200, both inside the 1200
    // x 900 photo. Its centre lies left of the photo's: x is 500 or 450 against 600.
    rectangle.addRect(QRectF(250, 300, 100 / mmPerPixel, 50 / mmPerPixel));
    ASSERT_TRUE(test::photoOfShapes(QSize(1200, 900), {rectangle}).save(path));
}

TEST_F(CameraImportTest, APhotographedRectangleImportsAtItsTrueSizeWithItsPhoto) {
    struct Case {
        const char* name;
        double mmPerPixel;
        bool calibrationFile;
    };
    for (const Case& c : {Case{"typed scale", 0.2, false}, Case{"calibration file", 0.25, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir photos;
        writeRectanglePhoto(photos.filePath("bed.png"), c.mmPerPixel);
        settings.setValue(kCameraFolderPreference, photos.path());
        page->cameraFlows().setCameraService(nullptr);  // made again from the preferences
        if (c.calibrationFile) {
            const QString path = photos.filePath("calibration.json");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // 4 pixels per mm is the 0.25 mm per pixel of this case. The identity matrices and
            // zero distortion leave the geometry of the picture alone, so the scale is what the
            // file brings.
            file.write(R"({"camera_matrix": [1,0,0,0,1,0,0,0,1], "dist_coeffs": [0],
                           "homography": [1,0,0,0,1,0,0,0,1], "px_per_mm": 4})");
            // Closing flushes the text to disk before the dialog can read it.
            file.close();
            settings.setValue("contour_detection_default_opencv_calibration_path", path);
        }
        // The document carries over from one case to the next, so new shapes are counted from
        // here.
        const std::size_t before = controller().shapes().size();
        driveCapture([&c](ContourDetectionDialog& dialog) {
            // The scale is typed with a decimal comma. With a calibration file the field is left
            // alone, so the right size can't come from typing.
            if (!c.calibrationFile) {
                dialog.mmPerPixelField()->clear();
                QTest::keyClicks(dialog.mmPerPixelField(), "0,2");
            }
        });
        page->commandButton("camera.contours")->click();

        const ShapeList& shapes = controller().shapes();
        ASSERT_EQ(shapes.size(), before + 2);
        const auto* watermark = dynamic_cast<const WatermarkItem*>(shapes[before].get());
        ASSERT_TRUE(watermark);
        // The watermark spans the whole photo: 240 mm at 0.2, 300 mm at 0.25.
        EXPECT_NEAR(watermark->widthMm, 1200 * c.mmPerPixel, 1e-6);
        const QRectF contour = shapes[before + 1]->worldBounds();
        EXPECT_NEAR(contour.width(), 100, 0.5);
        EXPECT_NEAR(contour.height(), 50, 0.5);
        const QSizeF area = controller().workAreaMm();
        // The contour itself is centred across the work area, not the photo around it, in which
        // the rectangle sits off centre.
        EXPECT_NEAR(contour.center().x(), area.width() / 2, 1e-6);
        EXPECT_EQ(controller().view.selection, ShapeList{shapes[before + 1]});
        EXPECT_EQ(page->snackBar()->currentMessage(),
                  "1 contour(s) importes depuis la camera avec filigrane.");
    }
}

// A scale typed far too large places the contour beyond the coordinate
// bound: the import is refused by name in the capture dialog, which stays
// open with its photo and contours, so that the scale can be put right and
// the import made.
TEST_F(CameraImportTest, ARefusedImportKeepsTheCaptureForAnotherScale) {
    QTemporaryDir photos;
    writeRectanglePhoto(photos.filePath("bed.png"), 0.2);
    settings.setValue(kCameraFolderPreference, photos.path());
    page->cameraFlows().setCameraService(nullptr);
    const std::size_t before = controller().shapes().size();
    // Filled in by the callback and checked after the click returns, when the dialog may no longer
    // exist.
    bool stayedOpen = false;
    bool keptPhoto = false;
    QString status;
    QTimer::singleShot(0, [&] {
        ContourDetectionDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = qobject_cast<ContourDetectionDialog*>(QApplication::activeModalWidget());
                return dialog && !dialog->model().loadingCameras();
            },
            3000));
        // Selecting the old text first makes the typed scale replace it instead of adding to it.
        const auto typeScale = [dialog](const char* scale) {
            dialog->mmPerPixelField()->selectAll();
            QTest::keyClicks(dialog->mmPerPixelField(), QString::fromLatin1(scale));
        };
        // At this scale the 500 pixel side becomes 50,000,000 mm.
        typeScale("100000");
        QTest::mouseClick(dialog->captureButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->model().hasPhoto(); }, 3000));
        QTest::mouseClick(dialog->detectButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        stayedOpen = dialog->isVisible();
        keptPhoto = dialog->model().hasPhoto() && dialog->importButton()->isEnabled();
        status = dialog->statusLabel()->text();
        if (!stayedOpen) {
            return;
        }
        typeScale("0,2");
        // Detection runs again under the new scale on the photo already held; no second capture is
        // made.
        QTest::mouseClick(dialog->detectButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    page->commandButton("camera.contours")->click();

    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(keptPhoto);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Import camera refuse, hors limites : ")))
        << status.toStdString();
    const ShapeList& shapes = controller().shapes();
    // One shape and not two: the watermark box is not ticked here, and the refused attempt must
    // have added nothing.
    ASSERT_EQ(shapes.size(), before + 1);
    const QRectF contour = shapes[before]->worldBounds();
    EXPECT_NEAR(contour.width(), 100, 0.5);
    EXPECT_NEAR(contour.height(), 50, 0.5);
}

}  // namespace
}  // namespace quarv
