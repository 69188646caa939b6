/*
 * Brings shapes from outside into the active shape list by two routes. A file import runs dialog,
 * reading, placing and notices in turn; the reading fills a value of its own, so a failure or a
 * cancel there leaves the document alone. A camera import can be tried first on copies, from
 * inside the capture dialog, and then repeats the placing and the bound checks on the real shapes.
 * The flow may be destroyed while a dialog is open, so both routes hold a shared flag that still
 * answers afterwards.
 */
#include "page/drawing_import_flow.h"

#include <QStringList>
#include <cmath>
#include <exception>
#include <optional>

#include "cam/planning_progress.h"
#include "document/document_limits.h"
#include "document/editor_controller.h"
#include "document/shape_json.h"
#include "document/tool_library.h"
#include "document/undo_history.h"
#include "dxf/dxf_importer.h"
#include "shapes/shape_limits.h"
#include "shapes/watermark_item.h"
#include "svg/svg_importer.h"
#include "ui/dialogs/long_work_progress.h"
#include "utils/format_error.h"
#include "utils/import_limits.h"
#include "utils/value_excerpt.h"

namespace quarv {

// The context is copied, but its controller, history, tool library and file dialogs are
// references: those objects must outlive the flow.
DrawingImportFlow::DrawingImportFlow(const PageContext& context, Hooks hooks)
    : context_(context),
      controller_(context.controller),
      history_(context.history),
      tools_(context.toolLibrary),
      fileDialogs_(context.fileDialogs),
      hooks_(std::move(hooks)) {}

// Calls still waiting on a dialog hold their own pointer to this flag and read false from it once
// the members are gone.
DrawingImportFlow::~DrawingImportFlow() {
    *alive_ = false;
}

void DrawingImportFlow::show(const QString& text) const {
    if (context_.showSnack) {
        context_.showSnack(text);
    }
}

QString DrawingImportFlow::translate(const QString& french, const QString& english) const {
    return context_.tr ? context_.tr(french, english) : french;
}

namespace {

// The names of refused shapes, one shape's name once with its count when
// several share it ("Contour scan (size) x3"): the contours of one photo
// all bear the same name.
QString foldRepeatedNames(const QStringList& names) {
    // The two lists run in parallel, one index for a name and its tally, in the order of first
    // appearance.
    QStringList folded;
    std::vector<int> counts;
    for (const QString& name : names) {
        const qsizetype at = folded.indexOf(name);
        if (at < 0) {
            folded.push_back(name);
            counts.push_back(1);
        } else {
            ++counts[static_cast<std::size_t>(at)];
        }
    }
    for (qsizetype i = 0; i < folded.size(); ++i) {
        // The names A, B, A leave {A, B} with the counts {2, 1} and give "A x2, B"; a name met
        // once gets no count.
        if (const int count = counts[static_cast<std::size_t>(i)]; count > 1) {
            folded[i] += QStringLiteral(" x") + QString::number(count);
        }
    }
    return folded.join(QStringLiteral(", "));
}

}  // namespace

bool DrawingImportFlow::isSvgDrawing(const QString& path, const QString& text) {
    if (path.toLower().endsWith(QLatin1String(".svg"))) {
        return true;
    }
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    // The match is case-sensitive and wants the tag first: a text that opens with an XML
    // declaration fails this test, so it is SVG just by its file name.
    return QStringView(text).mid(i).startsWith(QLatin1String("<svg"));
}

DrawingRead DrawingImportFlow::readDrawingFile(const QString& path) {
    // Malformed UTF-8 sequences become replacement characters. A drawing is
    // decoded as it is read, never held whole twice (its bytes and their
    // UTF-16 text took 1.3 GB near the bound of a file).
    DrawingRead read;
    // The name alone settles the format here, so the bytes need no look at their content and go to
    // the parser as a temporary.
    if (path.toLower().endsWith(QLatin1String(".svg"))) {
        read.svg = true;
        read.shapes = SvgImporter().importBytes(readDrawingBytes(path), &read.report);
        return read;
    }
    const QByteArray bytes = readDrawingBytes(path);
    // There is no result to test, so a refusal arrives as an exception and leaves before the
    // content is examined or parsed.
    refuseSixteenBitDrawing(bytes);
    read.svg = isSvgDrawing(path, drawingTextAfterBlanks(bytes));
    read.shapes = read.svg ? SvgImporter().importBytes(bytes, &read.report)
                           : DxfImporter().importBytes(bytes, &read.report);
    return read;
}

QPointF DrawingImportFlow::centerShapesAt(const ShapeList& shapes, QPointF target) {
    if (shapes.empty()) {
        return QPointF(0, 0);
    }
    // The box starts inside out, so the first finite bounds replace all four values.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const ShapePtr& shape : shapes) {
        const QRectF b = shape->worldBounds();
        left = std::min(left, b.left());
        top = std::min(top, b.top());
        right = std::max(right, b.right());
        bottom = std::max(bottom, b.bottom());
    }
    // An infinite edge would make the move infinite and spoil the coordinates of the whole list. A
    // NaN edge loses its comparison and never enters the box; if no shape gives a usable edge, the
    // starting infinities are still there and end here too.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom)) {
        return QPointF(0, 0);
    }
    // One move for the whole list keeps the shapes' places relative to each other. Bounds from
    // (10, 20) to (30, 60) have their centre at (20, 40); with the target (100, 100) each shape
    // moves by (80, 60).
    const QPointF delta = target - QPointF((left + right) / 2, (top + bottom) / 2);
    for (const ShapePtr& shape : shapes) {
        shape->translate(delta);
    }
    return delta;
}

void DrawingImportFlow::addImportedShapes(const DrawingRead& read) {
    // An SVG keeps the coordinates its reader gave. A DXF is moved in place: the list is const,
    // the shapes it points to are not.
    if (!read.svg) {
        centerShapesAt(read.shapes,
                       hooks_.viewportCenterWorld ? hooks_.viewportCenterWorld() : QPointF(0, 0));
    }
    // Refused whole, before anything changes, when the document could not
    // take it.
    if (const std::optional<QString> refusal =
            documentRoomRefusal(controller_.document, read.shapes, {}, context_.tr)) {
        // importFromFile catches this and shows the text; another caller has to do the same. DXF
        // shapes have been moved by now, but they do not belong to the document yet.
        throw FormatError(*refusal);
    }
    // The profiles are set before the shapes join the list, so the single notification below finds
    // them complete.
    tools_.applyDefaultMachiningProfileToAll(read.shapes);
    ShapeList& target = controller_.shapes();
    target.insert(target.end(), read.shapes.begin(), read.shapes.end());
    // The one notification makes the one undo step. It names the new shapes,
    // so the step's snapshot writes each of them once and encodes no shape
    // that was there before; no transaction encodes it all again after.
    controller_.refreshAdded(read.shapes);
}

void DrawingImportFlow::importFromFile() {
    if (!controller_.canDraw()) {
        return;
    }
    // A local copy, because the flow can be destroyed while the dialog or the progress is open;
    // reading alive_ itself would then touch freed memory.
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> path = fileDialogs_.openFile(
        {FileTypeGroup{QStringLiteral("DXF/SVG"), {QStringLiteral("dxf"), QStringLiteral("svg")}}});
    if (!path || !*alive) {
        return;
    }
    // Declared outside the try block because the notices after it still need the report and the
    // number of shapes.
    DrawingRead read;
    try {
        // Open until the shapes read are in the document and its history:
        // the undo step of a large drawing takes a good part of the import.
        std::optional<LongWorkProgress> progress;
        // The inner block covers just the reading, so that a cancel gets its own message while a
        // read error passes on to the outer handler.
        try {
            progress.emplace(hooks_.progressWindow, context_.tr, hooks_.progressShowAfter);
            read = readDrawingFile(*path);
        } catch (const PlanningCancelled&) {
            progress.reset();
            // The shapes read are dropped; the document was not touched.
            if (*alive) {
                show(translate(QString::fromUtf8("Import annulé : le document n'a pas changé."),
                               QStringLiteral("Import cancelled: the document is unchanged.")));
            }
            return;
        }
        // The next steps use members, so the flag is tested again after the reading, and once more
        // after the progress call.
        if (!*alive) {
            return;
        }
        // From here the document changes: the import goes to its end.
        progress->finishing(QString::fromUtf8("Import du dessin : ajout des formes au document"),
                            QStringLiteral("Importing the drawing: adding the shapes to the "
                                           "document"));
        if (!*alive) {
            return;
        }
        addImportedShapes(read);
    } catch (const std::exception& error) {
        if (*alive) {
            show(QStringLiteral("Import failed: ") + errorMessage(error));
        }
        return;
    }
    // An empty drawing has still gone through addImportedShapes. The notices follow this message
    // and can tell why nothing came in.
    if (read.shapes.empty()) {
        show(QStringLiteral("Import vide: aucun contour detecte."));
    }
    // Reported, not refused: what could be read is in the document.
    for (const QString& notice : drawingImportNotices(read, context_.tr)) {
        show(notice);
    }
}

std::vector<QString> drawingImportNotices(
    const DrawingRead& read,
    const std::function<QString(const QString& french, const QString& english)>& tr) {
    const auto text = [&tr](const QString& french, const QString& english) {
        return tr ? tr(french, english) : french;
    };
    // At most four messages, in this order: cut at the point limit, cut at the shape limit,
    // elements skipped, kinds not drawn.
    std::vector<QString> notices;
    const ImportReport& report = read.report;
    // A drawing cut short where one of the file's bounds was reached, with
    // the bound ("2000000 points") and what the file had left.
    const auto cutShort = [&](const QString& frenchLimit, const QString& englishLimit, int left) {
        const QString kept = QString::number(read.shapes.size());
        const QString count = QString::number(left);
        notices.push_back(text(QStringLiteral("Dessin tronque: la limite de %1 est atteinte, %2 "
                                              "forme(s) gardee(s), %3 element(s) du fichier non "
                                              "importe(s).")
                                   .arg(frenchLimit, kept, count),
                               QStringLiteral("Drawing cut short: the limit of %1 was reached, %2 "
                                              "shape(s) kept, %3 element(s) of the file not "
                                              "imported.")
                                   .arg(englishLimit, kept, count)));
    };
    if (report.cutElements > 0) {
        const QString points =
            QString::number(import_limits::kMaxPointsPerFile) + QStringLiteral(" points");
        cutShort(points, points, report.cutElements);
    }
    if (report.shapeCutElements > 0) {
        const QString shapes = QString::number(import_limits::kMaxShapesPerFile);
        cutShort(shapes + QStringLiteral(" formes"), shapes + QStringLiteral(" shapes"),
                 report.shapeCutElements);
    }
    // Elements already reported as cut are taken off the total: 12 skipped, 7 of them cut at the
    // point limit and 2 at the shape limit, leave 3 to report here.
    if (const int skipped = report.skippedElements - report.cutElements - report.shapeCutElements;
        skipped > 0) {
        const QString count = QString::number(skipped);
        notices.push_back(text(
            count + QStringLiteral(" element(s) ignore(s): nombres invalides ou trop de points."),
            count + QStringLiteral(" element(s) skipped: invalid numbers or too many points.")));
    }
    if (!report.unsupportedKinds.empty()) {
        // "2 SPLINE, 1 HATCH ignorées": what the reader does not draw.
        QStringList counts;
        // The sum decides the French ending: "1 SPLINE" takes the singular, "2 SPLINE" or "1
        // SPLINE, 1 HATCH" the plural. Elements of other kinds make it plural too.
        int total = 0;
        for (const auto& [kind, count] : report.unsupportedKinds) {
            counts << QString::number(count) + QLatin1Char(' ') + valueExcerpt(kind);
            total += count;
        }
        const QString list = counts.join(QStringLiteral(", "));
        const QString others = QString::number(report.otherKindElements);
        const bool hasOthers = report.otherKindElements > 0;
        notices.push_back(
            text(list +
                     (hasOthers ? QStringLiteral(", ") + others + QStringLiteral(" d'autres sortes")
                                : QString()) +
                     (total > 1 || hasOthers ? QString::fromUtf8(" ignorées")
                                             : QString::fromUtf8(" ignorée")),
                 list +
                     (hasOthers ? QStringLiteral(", ") + others + QStringLiteral(" of other kinds")
                                : QString()) +
                     QStringLiteral(" skipped")));
    }
    return notices;
}

void DrawingImportFlow::openContourDetectionDialog() {
    if (!controller_.canDraw() || !hooks_.openContourDetection) {
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    const auto result = hooks_.openContourDetection(
        [this](const contour_capture::ContourDetectionImportResult& capture) {
            return cameraImportRefusal(capture);
        });
    // The flag comes first: the result is a local and could still be read, but addCameraImport
    // needs a living flow.
    if (!*alive || !result || result->shapes.empty()) {
        return;
    }
    addCameraImport(*result);
}

// Shared by the trial and the import, so both refuse in the same words.
QString DrawingImportFlow::refusedCameraImportText(const QStringList& refused) const {
    return translate(QStringLiteral("Import camera refuse, hors limites : "),
                     QStringLiteral("Camera import refused, beyond the bounds: ")) +
           foldRepeatedNames(refused);
}

std::optional<QString> DrawingImportFlow::cameraImportRefusal(
    const contour_capture::ContourDetectionImportResult& result) const {
    // Tried on copies placed as the import places them.
    ShapeList contours;
    // The centring moves shapes and the bound check takes them out of the list. Working on copies
    // leaves the capture's shapes as they were for another try in the open dialog.
    for (const ShapePtr& shape : result.shapes) {
        if (ShapePtr copy = documentCopyOfShape(*shape)) {
            contours.push_back(std::move(copy));
        }
    }
    const QSizeF area = controller_.workAreaMm();
    centerShapesAt(contours, QPointF(area.width() / 2, area.height() / 2));
    const QStringList refused = takeShapesBeyondLimits(contours, context_.tr);
    // One contour within the bounds is enough to go on; the answer then depends on the room in the
    // document. The photo has no part in this trial, and addCameraImport tests the room again with
    // it.
    if (!contours.empty() || refused.isEmpty()) {
        return documentRoomRefusal(controller_.document, contours, {}, context_.tr);
    }
    return refusedCameraImportText(refused);
}

void DrawingImportFlow::addCameraImport(
    const contour_capture::ContourDetectionImportResult& result) {
    if (result.shapes.empty()) {
        return;
    }
    std::shared_ptr<WatermarkItem> watermark;
    if (const auto& photo = result.watermark) {
        const QImage image = QImage::fromData(photo->jpegBytes);
        // A photo that does not decode is dropped; the contours still come in.
        if (!image.isNull() && !photo->boundsMm.isEmpty()) {
            watermark = WatermarkItem::fromBounds(
                photo->boundsMm, photo->jpegBytes, IdGenerator::next(QStringLiteral("watermark")),
                photo->imageSizePx, contour_capture::kWatermarkOpacity, image);
        }
    }
    const QSizeF area = controller_.workAreaMm();
    // This copies the pointers, not the shapes: the centring moves the result's own contours,
    // while taking some out shortens just this list.
    ShapeList contours = result.shapes;
    // The move is computed from the contours alone and applied to the photo below, which keeps the
    // two in register. Contours centred at (50, 40) on a 300 x 200 mm area move by (100, 60), and
    // so does the photo.
    const QPointF delta = centerShapesAt(contours, QPointF(area.width() / 2, area.height() / 2));
    // A contour or photo beyond the coordinate bound once placed (a scale
    // typed far too large) is left out and named: the project could not be
    // read again with it.
    QStringList refused = takeShapesBeyondLimits(contours, context_.tr);
    if (watermark) {
        watermark->translate(delta);
        // The bound check works on a list, so the photo goes in as a list of one; an empty list
        // afterwards means it was refused.
        ShapeList photo{watermark};
        refused += takeShapesBeyondLimits(photo, context_.tr);
        if (photo.empty()) {
            watermark.reset();
        }
    }
    if (contours.empty()) {
        show(refusedCameraImportText(refused));
        return;
    }
    // Room is tested for contours and photo together and before the transaction opens, so a
    // refusal changes nothing in the document.
    ShapeList added = contours;
    if (watermark) {
        added.push_back(watermark);
    }
    if (const std::optional<QString> refusal =
            documentRoomRefusal(controller_.document, added, {}, context_.tr)) {
        show(*refusal);
        return;
    }
    HistoryTransaction transaction(history_);
    tools_.applyDefaultMachiningProfileToAll(contours);
    ShapeList& target = controller_.shapes();
    // The photo goes into the list before the contours, which puts it under them. It gets no
    // machining profile and stays out of the selection.
    if (watermark) {
        target.push_back(watermark);
    }
    target.insert(target.end(), contours.begin(), contours.end());
    controller_.setSelection(contours);
    // Counts what came in, not what the capture offered: 5 contours with 1 refused give 4, and the
    // refused one is named at the end of the message.
    const QString count = QString::number(contours.size());
    const QString french =
        count + (watermark ? QStringLiteral(" contour(s) importes depuis la camera avec filigrane.")
                           : QStringLiteral(" contour(s) importes depuis la camera."));
    const QString english =
        count + (watermark ? QStringLiteral(" contour(s) imported from camera with watermark.")
                           : QStringLiteral(" contour(s) imported from camera."));
    QString message = translate(french, english);
    if (!refused.isEmpty()) {
        message += translate(QStringLiteral(" Non importe, hors limites : "),
                             QStringLiteral(" Not imported, beyond the bounds: ")) +
                   foldRepeatedNames(refused);
    }
    show(message);
}

}  // namespace quarv
