/*
 * Checks that a document becomes one exact project text, and that the different ways of producing
 * that text agree. Most tests fill a DocumentFixture with the golden document, then compare its
 * serialized value or encoded text with literals, with a stored file, or with a second write after
 * reading back. The caching encoder and the writer in parts have no expected texts of their own:
 * they are held against the plain snapshot and the whole encoded text of the same live document.
 * In the encoder's step tables the changes build on one another and one encoder lives through
 * them, so their order matters.
 */
#include "document/project_writer.h"
#include "document/history_snapshot_encoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>

#include "document/project_fixture.h"
#include "document/qt_print.h"
#include "document/shape_json.h"
#include "local_time_zone.h"
#include "shapes/line_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"

namespace quarv {
namespace {

using testing::DocumentFixture;
// The save time is local time; the golden file was written in UTC.
using testing::LocalTimeZone;

TEST(ProjectWriterTest, GoldenDocumentIsWrittenExactlyAndReadsBackToTheSameText) {
    // The zone is set before anything is serialized, because the save time in the text is local
    // time and would differ from the stored file elsewhere.
    const LocalTimeZone utc("UTC");
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    const std::string written = encodeProjectFile(fixture.serialize());
    const QByteArray expected = testing::readTestFile("document/golden_one_plateau.quarv");
    // On a difference the actual text is left beside the golden file as a .out file, so the two
    // can be compared with a diff tool. A failure to open it is passed over, since the assertion
    // below still reports the mismatch.
    if (written != expected.toStdString()) {
        QFile out(QStringLiteral(QUARV_TEST_DATA_DIR "/document/golden_one_plateau.quarv.out"));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QByteArray::fromStdString(written));
        }
    }
    // A fatal check: the reading back below starts from the stored bytes, and its result is
    // compared with `written`, so it says something only once the two are equal.
    ASSERT_EQ(written, expected.toStdString());

    DocumentFixture reread;
    // Reading goes into a second fixture, so nothing of the first document can stand in for a
    // value the reader dropped.
    reread.reader.loadProjectFromMap(decodeProjectText(expected));
    EXPECT_EQ(encodeProjectFile(reread.serialize()), written);
}

TEST(ProjectWriterTest, SavedAtCarriesMillisecondsAndMicrosecondsWhenPresent) {
    const LocalTimeZone utc("UTC");
    using std::chrono::microseconds;
    // 1714571112 seconds is 13:45:12 UTC on that day, and the remaining 123000 microseconds are
    // whole milliseconds, so three digits are written. In the next case 123456 leaves 456
    // microseconds over, and six digits are written.
    EXPECT_EQ(formatSavedAt(std::chrono::system_clock::time_point(microseconds(1714571112123000))),
              QStringLiteral("2024-05-01T13:45:12.123"));
    EXPECT_EQ(formatSavedAt(std::chrono::system_clock::time_point(microseconds(1714571112123456))),
              QStringLiteral("2024-05-01T13:45:12.123456"));
}

TEST(ProjectWriterTest, FileFieldsDescribeTheFirstPlateauWhileTheSecondIsActive) {
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    // Adding a plateau also makes it the active one, as the activePlateauId check shows. Its size,
    // thickness and shape differ from the first plateau's, so a field taken from the wrong plateau
    // would show: 200 by 100 instead of 420 by 650, or 7 instead of 18.
    const PlateauPtr second = c.addPlateau(QSizeF(200, 100), std::nullopt, 7);
    second->shapes.push_back(std::make_shared<RectItem>("rect_0100", QPointF(5, 5), 2, 2));
    const Json root = fixture.serialize();
    EXPECT_EQ(root["activePlateauId"], "plateau_2");
    EXPECT_EQ(root["canvas"]["workArea"], Json::parse(R"({"width":420.0,"height":650.0})"));
    EXPECT_EQ(root["canvas"]["plateThicknessMm"], 18.0);
    EXPECT_EQ(root["canvas"]["gcodeOriginMm"], Json::parse(R"({"x":10.0,"y":640.0})"));
    // The four golden shapes alone: rect_0100 went to the second plateau and would make five if
    // the top-level list gathered both.
    EXPECT_EQ(root["shapes"].size(), 4u);
    EXPECT_EQ(root["shapes"][0]["id"], "rect_0001");
    // The layout origin's screen position, not the active plateau's.
    EXPECT_EQ(root["canvas"]["pan"], Json::parse(R"({"x":12.0,"y":34.0})"));
}

TEST(ProjectWriterTest, DocumentWithoutPlateausWritesEmptyListsAndTheBaseArea) {
    DocumentFixture fixture;
    EditorController& c = fixture.controller;
    // The fixture starts with one plateau, which has to go before the work area is set, so that
    // the size below belongs to no plateau.
    c.removePlateau(c.document.foamPlateaus[0]);
    c.setWorkArea(QSizeF(300, 500));
    c.assignGcodeOriginMm(QPointF(7, 7));
    fixture.controller.document.defaultToolPresetId = "missing";
    const Json root = fixture.serialize();
    EXPECT_EQ(root["foamPlateaus"], Json::array());
    EXPECT_EQ(root["shapes"], Json::array());
    EXPECT_EQ(root["activePlateauId"], nullptr);
    EXPECT_EQ(root["canvas"]["workArea"], Json::parse(R"({"width":300.0,"height":500.0})"));
    // The assigned (7, 7) is not what is written: without a plateau the origin comes out at x 0
    // and y equal to the height of the area, here 500.
    EXPECT_EQ(root["canvas"]["gcodeOriginMm"], Json::parse(R"({"x":0.0,"y":500.0})"));
    // An id that is not written leaves its key out altogether, unlike activePlateauId, which stays
    // in the file as null.
    EXPECT_FALSE(root.contains("defaultToolPresetId"));
}

TEST(ProjectWriterTest, SnapshotLeavesOutSaveTimeAndViewState) {
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    const Json root = fixture.serialize({false, false});
    EXPECT_FALSE(root.contains("savedAt"));
    EXPECT_FALSE(root.contains("activePlateauId"));
    EXPECT_FALSE(root["canvas"].contains("ppm"));
    EXPECT_FALSE(root["canvas"].contains("pan"));
    const std::string before = fixture.snapshot();
    fixture.controller.setPpm(QPointF(10, 10), 4);
    fixture.controller.panBy(QPointF(30, 1));
    fixture.controller.addPlateau(QSizeF(100, 100), std::nullopt, 10);
    const std::string withPlateau = fixture.snapshot();
    EXPECT_NE(withPlateau, before);
    // Switching back to the first plateau changes the view alone, so the snapshot must stay equal
    // to the one taken just before. Were the active plateau part of it, a mere switch would look
    // like an edit of the document.
    fixture.controller.activatePlateau(fixture.controller.document.foamPlateaus[0]);
    EXPECT_EQ(fixture.snapshot(), withPlateau);
}

// The document by itself, with whatever view: written with a default one,
// read into a fresh controller and written again, the text is the same, and
// every value of the document (execution order and default tool too) is back.
TEST(ProjectWriterTest, DocumentAloneReadsBackToTheSameText) {
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    // Both values are set here so that the reading back has something to restore beyond what the
    // golden document holds.
    fixture.controller.document.machineProfile = MachineProfile::k31xl;
    fixture.controller.document.contourFillColor = 0xFF336699u;
    const std::string written = encodeProjectFile(
        serializeProject(fixture.controller.document, ViewState{}, {}, fixture.savedAt));

    DocumentFixture reread;
    reread.reader.loadProjectFromMap(decodeProjectText(QByteArray::fromStdString(written)));
    const Document& document = reread.controller.document;
    EXPECT_EQ(encodeProjectFile(serializeProject(document, ViewState{}, {}, fixture.savedAt)),
              written);
    // The fields are checked one by one as well, because equal texts alone would not reveal a
    // value that both writes leave out.
    EXPECT_EQ(document.defaultToolPresetId, QStringLiteral("tool_a"));
    EXPECT_EQ(document.executionOrderShapeIds, fixture.controller.document.executionOrderShapeIds);
    EXPECT_EQ(document.machineProfile, MachineProfile::k31xl);
    EXPECT_EQ(document.contourFillColor, 0xFF336699u);
}

// The caching encoder keeps encoded shapes by address and state key; after
// every kind of change its text is the plain snapshot's, byte for byte.
TEST(ProjectWriterTest, CachingSnapshotEncoderGivesThePlainSnapshotAfterEveryChange) {
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    // The list is looked up again at each call, so a step works on whichever plateau is first at
    // that moment, also after plateaus were added or reloaded.
    const auto shapes = [&c]() -> ShapeList& { return c.document.foamPlateaus[0]->shapes; };
    const std::string loaded = fixture.snapshot();
    // The steps are cumulative. The swap turns shapes 0 1 2 3 into 3 1 2 0, so the removal after
    // it takes shape 1, the one renamed and given a tab. The quotes in its new name also make the
    // encoder escape text.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"unchanged", [] {}},
        {"move", [&] { shapes()[0]->translate(QPointF(0.5, 0)); }},
        {"rename", [&] { shapes()[1]->name = "Cercle \"b\""; }},
        {"machining", [&] { shapes()[2]->machining.depthMm = 3.25; }},
        {"tab", [&] { shapes()[1]->machining.contourTabsMm.push_back(QPointF(250, 330)); }},
        {"label", [&] { shapes()[3]->depthLabelTextSizeMm = 7; }},
        {"reorder", [&] { std::swap(shapes()[0], shapes()[3]); }},
        {"remove", [&] { shapes().erase(shapes().begin() + 1); }},
        {"add",
         [&] {
             shapes().push_back(std::make_shared<RectItem>("rect_0009", QPointF(5, 5), 10, 10));
         }},
        {"execution order",
         [&] { fixture.controller.document.executionOrderShapeIds = {"rect_0009"}; }},
        {"second plateau", [&] { c.addPlateau(QSizeF(100, 100), std::nullopt, 10); }},
        {"reload", [&] { fixture.reader.loadProjectFromMap(Json::parse(loaded)); }},
    };
    // One encoder serves the whole table: a fresh one for each step would have no cached shapes to
    // get wrong. Its first call, for the unchanged document, starts with an empty cache.
    HistorySnapshotEncoder encoder;
    for (const auto& [name, step] : steps) {
        step();
        EXPECT_EQ(encoder.encode(c.document, c.view).text(), fixture.snapshot()) << name;
    }
}

// After lists changed here and there, told as changing no shape's values,
// and after edits naming their shapes once places moved, the encoder's text
// is the plain snapshot's.
TEST(ProjectWriterTest, CachingSnapshotEncoderFollowsListsThatChangedHereAndThere) {
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    c.addPlateau(QSizeF(300, 200), std::nullopt, 10);
    const auto list = [&c](std::size_t plateau) -> ShapeList& {
        return c.document.foamPlateaus[plateau]->shapes;
    };
    // Even numbers go to the first plateau and odd ones to the second, 20 each, so the first list
    // holds 24 shapes with the golden four.
    for (int i = 0; i < 40; ++i) {
        list(i % 2).push_back(std::make_shared<RectItem>(QStringLiteral("rect_%1").arg(100 + i),
                                                         QPointF(i, i), 4, 3));
    }
    // Holds its own pointer to the shape while it is out of the list. `from` and `to` may be the
    // same list: moving index 5 of 24 closes the gap first and puts the shape at index 23.
    const auto moved = [](ShapeList& from, std::size_t at, ShapeList& to) {
        const ShapePtr shape = from[at];
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(at));
        to.push_back(shape);
    };
    // Shared by the steps, which fill it through their captures, and by the loop, which empties it
    // before each step and hands it to the encoder afterwards.
    ShapeList named;
    struct Step {
        const char* name;
        std::function<void()> change;
        // Whether the step names edited shapes (`named`) rather than added
        // ones (`named`, or none).
        bool edited;
    };
    const std::vector<Step> steps = {
        {"one to the end", [&] { moved(list(0), 5, list(0)); }, false},
        {"one removed", [&] { list(0).erase(list(0).begin() + 10); }, false},
        {"two removed apart",
         [&] {
             // The higher index goes first, so index 3 still means the same shape. In the other
             // order the shape at 15 would have moved to 14.
             list(0).erase(list(0).begin() + 15);
             list(0).erase(list(0).begin() + 3);
         },
         false},
        {"one inserted",
         [&] {
             named = {std::make_shared<RectItem>("rect_0900", QPointF(1, 2), 5, 5)};
             list(0).insert(list(0).begin() + 7, named.front());
         },
         false},
        {"reversed", [&] { std::reverse(list(0).begin(), list(0).end()); }, false},
        {"to the other plateau", [&] { moved(list(0), 0, list(1)); }, false},
        {"one edited after places moved",
         [&] {
             // Index 12 is taken after the removals, the reversal and the move to the other
             // plateau, so the edited shape no longer stands where the encoder first met it.
             named = {list(0)[12]};
             named.front()->translate(QPointF(0.5, 0));
         },
         true},
        {"one more to the end", [&] { moved(list(0), 2, list(0)); }, false},
        {"many edited after places moved",
         [&] {
             named.assign(list(0).begin(), list(0).begin() + 12);
             for (const ShapePtr& shape : named) {
                 // Adding to the depth, rather than setting it, makes sure that each named shape
                 // really differs from its cached text.
                 shape->machining.depthMm += 0.5;
             }
         },
         true},
        {"the other plateau removed", [&] { c.document.foamPlateaus.pop_back(); }, false},
    };
    HistorySnapshotEncoder encoder;
    // Fills the cache before the first step, so that the steps that follow start from shapes
    // already encoded.
    EXPECT_EQ(encoder.encode(c.document, c.view).text(), fixture.snapshot());
    for (const Step& step : steps) {
        named.clear();
        step.change();
        // The two lists go to different parameters: edited shapes as the third argument, added
        // ones as the fourth. A step that leaves `named` empty passes an empty list of added
        // shapes, not null.
        const HistorySnapshot snapshot = step.edited
                                             ? encoder.encode(c.document, c.view, &named)
                                             : encoder.encode(c.document, c.view, nullptr, &named);
        EXPECT_EQ(snapshot.text(), fixture.snapshot()) << step.name;
    }
}

// Snapshots laid out alike compare as their texts do, also when a shape's
// text changed its length, and as the same text held whole.
TEST(ProjectWriterTest, SnapshotsLaidOutAlikeCompareAsTheirTexts) {
    DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    EditorController& c = fixture.controller;
    HistorySnapshotEncoder encoder;
    const HistorySnapshot before = encoder.encode(c.document, c.view);
    const ShapePtr shape = c.document.foamPlateaus[0]->shapes[1];
    const QString name = shape->name;
    // Seven more characters shift the text behind the name, while the number of parts stays the
    // same, as checked below.
    shape->name += QStringLiteral(" longer");
    const HistorySnapshot renamed = encoder.encode(c.document, c.view, nullptr, nullptr);
    ASSERT_TRUE(before.hasLists() && renamed.hasLists());
    EXPECT_EQ(before.parts().size(), renamed.parts().size());
    EXPECT_FALSE(before == renamed);
    shape->name = name;
    const HistorySnapshot back = encoder.encode(c.document, c.view);
    EXPECT_TRUE(before == back);
    // A snapshot built from plain text equals one held in parts, so the comparison depends on the
    // text and not on how it is stored.
    EXPECT_TRUE(back == HistorySnapshot(before.text()));
    EXPECT_FALSE(renamed == HistorySnapshot(before.text()));
}

// The file text written in parts is the text of the document value, byte
// for byte, also when a second plateau and many shapes make several parts.
TEST(ProjectWriterTest, FileWrittenInPartsIsTheTextOfTheDocument) {
    testing::DocumentFixture fixture;
    testing::buildGoldenDocument(fixture);
    // Joins the parts and counts the calls. The count is added to and not reset here, so the
    // caller sets it to zero before each use.
    const auto written = [&fixture](std::size_t* parts) {
        std::string text;
        writeProjectFile(
            fixture.controller.document, fixture.controller.view,
            [&](std::string_view part) {
                text += part;
                ++*parts;
            },
            fixture.savedAt);
        return text;
    };
    std::size_t parts = 0;
    EXPECT_EQ(written(&parts), encodeProjectFile(fixture.serialize()));
    EXPECT_EQ(parts, 1u);
    EditorController& c = fixture.controller;
    c.addPlateau(QSizeF(300, 200), std::nullopt, 12);
    // Each plateau gets 2000 more shapes, enough for the text to be handed over in more than one
    // call, where the golden document alone took one.
    for (int i = 0; i < 4000; ++i) {
        c.document.foamPlateaus[i % 2]->shapes.push_back(std::make_shared<RectItem>(
            QStringLiteral("rect_%1").arg(100 + i), QPointF(i * 0.5, 7), 10, 5));
    }
    parts = 0;
    EXPECT_EQ(written(&parts), encodeProjectFile(fixture.serialize()));
    EXPECT_GT(parts, 1u);
}

TEST(ProjectWriterTest, ShapeFormsOfLinesAndWatermarks) {
    LineItem line("line_0003", QPointF(1, 2), QPointF(-3, 0), QPointF(0, 4), true, 90);
    const Json lineJson = serializeShape(line);
    std::vector<std::string> keys;
    for (auto it = lineJson.begin(); it != lineJson.end(); ++it) {
        keys.push_back(it.key());
    }
    // The keys are collected in the order the value iterates them, so this pins their order in the
    // file as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "id", "name", "type", "contourGroupId", "position", "rotationDeg",
                        "isMachiningEnabled", "nameLabelOffsetMm", "depthLabelOffsetMm",
                        "nameLabelTextSizeMm", "depthLabelTextSizeMm", "machining", "lengthMm",
                        "lengthLocked", "startLocal", "endLocal"}));
    // From (-3, 0) to (0, 4) is 3 across and 4 down, so the length is 5. It is derived from the
    // two local ends.
    EXPECT_EQ(lineJson["lengthMm"], 5.0);
    EXPECT_EQ(lineJson["contourGroupId"], nullptr);
    EXPECT_EQ(lineJson["machining"]["pocketFinishDirection"], nullptr);

    WatermarkItem watermark(QByteArray("abc"), "watermark_0004", QSizeF(10, 20), QPointF(), 50, 100,
                            0.5, QRectF(1, 2, 3, 4));
    const Json w = serializeShape(watermark);
    // Three bytes make exactly four base64 characters, without padding.
    EXPECT_EQ(w["imageBase64"], "YWJj");
    EXPECT_EQ(w["isMachiningEnabled"], false);
    // The crop is written as a corner and a size, so 3 and 4 are width and height, not the right
    // and bottom edges.
    EXPECT_EQ(encodeJson(w["cropRectPx"], false),
              R"({"left":1.0,"top":2.0,"width":3.0,"height":4.0})");
}

TEST(ProjectWriterTest, NonFiniteValueIsWrittenAsNullAndReadsAsItsDefault) {
    // JSON has no form for NaN or infinity, so both are put into the shape to see them become null
    // in the text.
    RectItem rect("rect_0001", QPointF(10, 10), std::nan(""), 20);
    rect.machining.depthMm = std::numeric_limits<double>::infinity();
    const std::string text = encodeJson(serializeShape(rect), false);
    EXPECT_NE(text.find(R"("widthMm":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("depthMm":null)"), std::string::npos);
    const ShapePtr back = deserializeShape(Json::parse(text));
    ASSERT_NE(back, nullptr);
    // The 100 and 10 come from the reader, which puts its defaults where it finds null; neither
    // number was set on the shape above.
    EXPECT_EQ(static_cast<const RectItem&>(*back).widthMm, 100);
    EXPECT_EQ(back->machining.depthMm, 10);
}

TEST(ProjectWriterTest, PreviewSignatureIgnoresNameAndLabels) {
    RectItem rect("rect_0001", QPointF(10, 10), 20, 20);
    const std::string before = toolpathPreviewSignature(rect);
    rect.name = "renamed";
    rect.nameLabelOffsetMm = QPointF(4, 4);
    rect.depthLabelTextSizeMm = 9;
    EXPECT_EQ(toolpathPreviewSignature(rect), before);
    // The same signature must still react to geometry: a shift of 1 along x is enough to change
    // it.
    rect.translate(QPointF(1, 0));
    EXPECT_NE(toolpathPreviewSignature(rect), before);
}

}  // namespace
}  // namespace quarv
