/*
 * Checks the editor page through its widgets and its stored preferences, then the message bar and
 * the drill icon by themselves. The page tests put a QSettings on an ini file in a temporary
 * folder, write what an earlier session would have left, start a page on it and read back both the
 * message shown and what is stored afterwards. Where a message must appear only once, a second
 * page is started on the same settings. The message bar tests use display times of a few dozen
 * milliseconds and let the event loop run until the text changes.
 */
#include "page/editor_page.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "config/app_language.h"
#include "config/interface_settings.h"
#include "document/editor_controller.h"
#include "document/stored_tool_library.h"
#include "document/tool_library.h"
#include "ui/drill_bit_icon.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

// With nothing stored the page speaks French, the first of the two texts; after setLanguage() the
// same call gives the second.
TEST(EditorPage, TrPicksTheInterfaceLanguage) {
    // The order of these three matters here and in the tests below: they are destroyed in reverse,
    // so the page goes before the settings it points to, and the settings can still write their
    // file before the folder is removed.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
    EditorPage page(nullptr, &settings);
    EXPECT_EQ(page.tr(QStringLiteral("Enregistrer"), QStringLiteral("Save")),
              QStringLiteral("Enregistrer"));
    page.setLanguage(AppLanguage::english);
    EXPECT_EQ(page.tr(QStringLiteral("Enregistrer"), QStringLiteral("Save")),
              QStringLiteral("Save"));
}

// Tries both sides of the limit, 1099 and 1100 pixels, on one page, so the layout must also change
// while the page is open.
TEST(EditorPage, WideFromElevenHundredPixels) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
    EditorPage page(nullptr, &settings);
    page.resize(1099, 700);
    page.show();
    // Lets the pending show, resize and layout events run; the sizes read below would otherwise be
    // those from before.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.isWide());
    EXPECT_EQ(page.fileGroup()->width(), 352);
    EXPECT_TRUE(page.logo()->isHidden());
    EXPECT_TRUE(page.gcodeButton()->text().isEmpty());

    page.resize(1100, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.isWide());
    EXPECT_EQ(page.fileGroup()->width(), 424);
    EXPECT_FALSE(page.logo()->isHidden());
    EXPECT_EQ(page.gcodeButton()->text(), QStringLiteral("G-code"));
}

TEST(EditorPage, CommandsCarryTooltipsInTheInterfaceLanguage) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
    EditorPage page(nullptr, &settings);
    // The same buttons are read before and after the change of language, so their tooltips must be
    // rewritten in place.
    const auto buttons = page.commandButtons();
    // Fatal, because the checks below read the buttons by fixed index, up to 15. A command added
    // or moved shifts these indices.
    ASSERT_EQ(buttons.size(), 21u);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Nouveau projet"));
    EXPECT_EQ(buttons[6]->toolTip(), QStringLiteral("Exporter G-code"));
    EXPECT_EQ(buttons[15]->toolTip(), QStringLiteral("Tableau d'outils"));
    page.setLanguage(AppLanguage::english);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("New project"));
    EXPECT_EQ(buttons[9]->toolTip(), QStringLiteral("General settings"));
    for (QToolButton* button : buttons) {
        EXPECT_FALSE(button->toolTip().isEmpty());
    }
}

// One trailing comma in the stored tool library: the page starts with the
// built-in tools, says once, in the interface language, that the library
// could not be read and why, and keeps the stored text beside.
TEST(EditorPage, UnreadableToolLibraryIsReportedAndKept) {
    // The comma is the 34th character and the bracket after it the 35th, which is the column both
    // messages name.
    const QString damaged = QStringLiteral(R"([{"id":"mine","name":"Ma fraise"},])");
    const QString why = QStringLiteral(
        "quarv_tool_library_v1_unreadable: Invalid JSON: line 1, column 35: unexpected ']'; "
        "expected '[', '{', or a literal");
    const QString pourquoi = QStringLiteral(
        "quarv_tool_library_v1_unreadable: JSON invalide: ligne 1, colonne 35: ']' inattendu; "
        "attendu '[', '{' ou un litteral");
    for (const bool english : {false, true}) {
        // Each language gets its own folder, so the second round starts with the damaged text and
        // not with what the first one stored.
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
        settings.setValue(ToolLibraryStore::kLibraryKey, damaged);
        if (english) {
            settings.setValue(preference_keys::kLanguage, toString(AppLanguage::english));
        }
        {
            // The page lives in its own block, so it is gone before the second start on the same
            // settings.
            EditorPage page(nullptr, &settings);
            EXPECT_EQ(page.snackBar()->currentMessage(),
                      english ? QStringLiteral("The tool library could not be read, the built-in "
                                               "tools are used; the stored text is kept under ") +
                                    why
                              : QStringLiteral("Bibliotheque d'outils illisible, outils integres "
                                               "utilises; le texte enregistre est garde sous ") +
                                    pourquoi);
            // Nothing waits behind the message: the damage is reported by one message, not by a
            // second one in the queue.
            EXPECT_EQ(page.snackBar()->pendingCount(), 0);
            const auto& library = page.controller().document.toolLibrary;
            ASSERT_EQ(library.size(), 4u);
            EXPECT_EQ(library[0].name, QStringLiteral("Fraise 2 mm"));
            EXPECT_EQ(settings.value(kUnreadableToolLibraryKey).toString(), damaged);
        }
        // Said once: the next start reads the stored built-ins without a word.
        EditorPage again(nullptr, &settings);
        EXPECT_EQ(again.snackBar()->currentMessage(), QString());
        // The second start must not write the built-in tools, now stored as the library, over the
        // kept text.
        EXPECT_EQ(settings.value(kUnreadableToolLibraryKey).toString(), damaged);
    }
}

// A copy of megabytes an earlier version kept beside the library made every
// start read it again without a word: the first start moves it out of the
// preferences and says where, once.
TEST(EditorPage, LongCopyOfAnEarlierVersionLeavesThePreferencesOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    // One character more than the limit, the shortest copy that has to leave the preferences.
    const QString copy(kMaxStoredToolTextLength + 1, QLatin1Char('x'));
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(kUnreadableToolLibraryKey, copy);
    settings.setValue(preference_keys::kLanguage, toString(AppLanguage::english));
    const QString moved = dir.filePath(QStringLiteral("quarv_tool_library_v1_unreadable.txt"));
    {
        EditorPage page(nullptr, &settings);
        EXPECT_EQ(page.snackBar()->currentMessage(),
                  QStringLiteral("An old copy of an unreadable tool library, too large for the "
                                 "preferences, was moved into ") +
                      moved);
        EXPECT_EQ(page.snackBar()->pendingCount(), 0);
    }
    // With the key gone, later starts have nothing left to read or to move.
    EXPECT_FALSE(settings.contains(kUnreadableToolLibraryKey));
    QFile file(moved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must hold the whole text, not a copy cut at the limit.
    EXPECT_EQ(file.readAll(), copy.toUtf8());
    EditorPage again(nullptr, &settings);
    EXPECT_EQ(again.snackBar()->currentMessage(), QString());
}

// A library written into the preferences by hand as plain JSON, without the
// ini quoting: QSettings cuts it at its commas into a list of texts and drops
// its quotes. It is no empty library: the page says it could not be read and
// keeps the text beside, as the user wrote it, before the built-ins take its
// place.
TEST(EditorPage, ToolLibraryWrittenWithoutQuotingIsReportedAndKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    const QByteArray written =
        "[{\"id\":\"mine\",\"name\":\"Ma fraise\",\"diameterMm\":4}, "
        "{\"id\":\"other\",\"name\":\"Autre\"}]";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written as raw bytes, because QSettings would add the quoting whose absence is tested
        // here.
        file.write("[General]\nquarv_tool_library_v1=" + written + "\n");
    }
    QStringList asRead;
    {
        QSettings settings(path, QSettings::IniFormat);
        asRead = settings.value(ToolLibraryStore::kLibraryKey).toStringList();
        // Four commas, three inside the objects and one between them, cut the text into five
        // pieces. This makes sure the value really comes back as a list before the page sees it.
        ASSERT_EQ(asRead.size(), 5);
        EditorPage page(nullptr, &settings);
        EXPECT_EQ(page.snackBar()->currentMessage(),
                  QStringLiteral("Bibliotheque d'outils illisible, outils integres utilises; le "
                                 "texte enregistre est garde sous "
                                 "quarv_tool_library_v1_unreadable: Pas un texte: le JSON doit "
                                 "etre ecrit entre guillemets."));
        const auto& library = page.controller().document.toolLibrary;
        ASSERT_EQ(library.size(), 4u);
        EXPECT_EQ(library[0].name, QStringLiteral("Fraise 2 mm"));
    }
    // The settings of the block above are destroyed by now, and with that their values are written
    // out, so this reads what the next start would find.
    const QSettings reopened(path, QSettings::IniFormat);
    // The copy equals the bytes written by hand, with the quotes that the five pieces no longer
    // have.
    EXPECT_EQ(reopened.value(kUnreadableToolLibraryKey).toString(), QString::fromUtf8(written));
    // The library key now holds text that can be read, so the next start has nothing to report.
    EXPECT_EQ(readStoredToolLibrary(reopened).unreadable, std::nullopt);
}

// A library written by hand whose copy would take the preference file past
// its bound (40 MB of quotes, each escaped when written again): the page
// starts with the built-in tools and says once that the stored text stays
// as it is and that the tools of the session are not saved; the file is
// left as it was.
TEST(EditorPage, UnreadableToolLibraryTooLargeToCopyIsReportedOnceAndLeft) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    // 40 << 20 is 41,943,040, an even number of quotes. They pair up and vanish when QSettings
    // reads the value, which leaves the single '[': the text ends at column 2, as the message
    // below says.
    const QByteArray file = "[General]\nquarv_tool_library_v1=[" + QByteArray(40 << 20, '"') + "\n";
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Checks the full length, since a file cut short would not reach the bound.
        ASSERT_EQ(out.write(file), file.size());
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        EditorPage page(nullptr, &settings);
        EXPECT_EQ(page.snackBar()->currentMessage(),
                  QStringLiteral("Bibliotheque d'outils illisible, outils integres utilises; le "
                                 "texte enregistre, trop grand pour etre copie a cote, reste tel "
                                 "quel et les outils de cette session ne seront pas enregistres: "
                                 "JSON invalide: ligne 1, colonne 2: fin du texte inattendu; "
                                 "attendu '[', '{' ou un litteral"));
        EXPECT_EQ(page.snackBar()->pendingCount(), 0);
        ASSERT_EQ(page.controller().document.toolLibrary.size(), 4u);
        EXPECT_EQ(page.controller().document.toolLibrary[0].name, QStringLiteral("Fraise 2 mm"));
    }
    // Read only after the page and the settings are destroyed, because the settings may write
    // their file as late as that.
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of 40 MB.
    EXPECT_TRUE(in.readAll() == file);
}

// A click made through the window, as the pointer does: it lands on whatever
// the window shows at that place.
void clickThroughWindow(QWidget* widget, QPoint at) {
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

// Where the message bar shows the link `href`, in the bar's coordinates.
std::optional<QPoint> linkPosition(const SnackBar& bar, const QString& href) {
    QTextDocument text;
    // A QTextDocument has a margin of its own by default, which would shift each position found.
    text.setDocumentMargin(0);
    text.setDefaultFont(bar.font());
    text.setHtml(bar.text());
    const QRect inside =
        bar.contentsRect().adjusted(bar.margin(), bar.margin(), -bar.margin(), -bar.margin());
    // With the same width the lines break where the bar breaks them, so a link on a second line is
    // found there.
    text.setTextWidth(inside.width());
    const QSizeF size = text.size();
    // A grid of two pixels is fine enough to meet a link of readable size and halves the steps in
    // each direction.
    for (int y = 0; y < size.height(); y += 2) {
        for (int x = 0; x < size.width(); x += 2) {
            if (text.documentLayout()->anchorAt(QPointF(x, y)) == href) {
                // Assumes the text is centred in height: a text 20 high in an area 40 high starts
                // 10 below its top. The added pixel moves the click off the link's very edge.
                const int top = inside.top() + (inside.height() - int(size.height())) / 2;
                return QPoint(inside.left() + x + 1, top + y + 1);
            }
        }
    }
    return std::nullopt;
}

// While a message shows, timed or standing until closed, the add-shape
// buttons take the pointer's clicks, and the message's own link still works.
TEST(EditorPage, AMessageLeavesTheAddShapeBarClickable) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
    EditorPage page(nullptr, &settings);
    page.resize(1400, 900);
    page.show();
    // The clicks go through the window system's window, so it has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Counts uses of the link. The final value of 1 also proves that none of the ten clicks on the
    // buttons hit it.
    int opened = 0;
    for (const bool standing : {false, true}) {
        SCOPED_TRACE(standing ? "standing message" : "timed message");
        if (standing) {
            page.snackBar()->showMessageWithAction(QStringLiteral("DXF exported: /tmp/scene.dxf"),
                                                   QStringLiteral("Ouvrir"), [&] { ++opened; });
        } else {
            page.showSnack(QStringLiteral("Project saved: piece.quarv"));
        }
        QCoreApplication::processEvents();
        for (const char* id : {"add.rect", "add.circle", "add.line", "add.path", "add.text"}) {
            // Without a message showing, the click would prove nothing, so this is checked before
            // each one.
            ASSERT_FALSE(page.snackBar()->currentMessage().isEmpty()) << id;
            const std::size_t before = page.controller().shapes().size();
            // The button is fetched by its command id, not by its position, so a new order of the
            // commands does not matter here.
            QToolButton* button = page.commandButton(id);
            clickThroughWindow(button, button->rect().center());
            EXPECT_EQ(page.controller().shapes().size(), before + 1) << id;
        }
    }
    // The standing message comes back once the timed one is done; its link
    // takes a click.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return page.snackBar()->currentMessage() == QStringLiteral("DXF exported: /tmp/scene.dxf");
    }));
    const std::optional<QPoint> link = linkPosition(*page.snackBar(), QStringLiteral("action"));
    ASSERT_TRUE(link);
    clickThroughWindow(page.snackBar(), *link);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(page.snackBar()->currentMessage().isEmpty());
}

// Timed messages queue: the second waits until the first has had its time, and after the last one
// the bar is empty.
TEST(SnackBar, ShowsQueuedMessagesInTurn) {
    QWidget parent;
    SnackBar bar(&parent, 60);
    parent.show();
    bar.showMessage(QStringLiteral("first"));
    bar.showMessage(QStringLiteral("second"));
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("first"));
    EXPECT_EQ(bar.pendingCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.currentMessage() == QStringLiteral("second"); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.currentMessage().isEmpty(); }));
}

TEST(SnackBar, LongerTextGrowsTheBarUpwardsFromItsBottomEdge) {
    QWidget parent;
    parent.resize(600, 400);
    SnackBar bar(&parent, 60);
    parent.show();
    // A fixed width makes the long text wrap, so the bar can only grow in height.
    bar.setFixedWidth(300);
    bar.showMessage(QStringLiteral("short"));
    // Puts the bottom edge at 350 whatever the height of one line is.
    bar.move(10, 350 - bar.height());
    const int oneLine = bar.height();
    bar.showMessage(
        QStringLiteral("GCode exported: /a/rather/long/folder/name/program.gcode "
                       "(aucune trajectoire, formes ignorees : Texte 1, Texte 2)"));
    // The long text waits behind the short one, so the height may be read only once it shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.currentMessage().startsWith("GCode"); }));
    EXPECT_GT(bar.height(), oneLine);
    EXPECT_GE(bar.height(), bar.heightForWidth(300));
    // The top edge gives way: a bar that grows from 20 to 50 has to move from 330 up to 300 to
    // keep its bottom at 350.
    EXPECT_EQ(bar.y() + bar.height(), 350);
}

TEST(SnackBar, ActionMessageStaysUntilItsActionIsUsed) {
    QWidget parent;
    SnackBar bar(&parent, 20);
    parent.show();
    int opened = 0;
    bar.showMessageWithAction(QStringLiteral("DXF exported: /tmp/a.dxf"), QStringLiteral("Open"),
                              [&] { ++opened; });
    // Four times the bar's display time of 20, enough for a timed message to have gone.
    QTest::qWait(80);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("DXF exported: /tmp/a.dxf"));
    EXPECT_TRUE(bar.text().contains(QStringLiteral(">Open</a>")));
    bar.triggerAction();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(bar.currentMessage().isEmpty());
    // The first use closed the message and dropped its action, so a second call runs nothing.
    bar.triggerAction();
    EXPECT_EQ(opened, 1);
}

// A standing message does not hold up the queue. A timed one covers it for a while, whereas
// another standing one replaces it for good, together with its action.
TEST(SnackBar, ALaterMessageTakesThePlaceOfAStandingOne) {
    const QString first = QStringLiteral("DXF exported: /tmp/a.dxf");
    struct Case {
        const char* later;
        bool standing;
        // Shown once the later message is done: the first one back, or
        // nothing when a newer standing message replaced it.
        bool firstComesBack;
    };
    const Case cases[] = {
        {"PDF exported: /tmp/b.pdf", false, true},
        {"DXF exported: /tmp/b.dxf", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.later);
        QWidget parent;
        SnackBar bar(&parent, 30);
        parent.show();
        // Records which message's action ran, not just how many, since both messages carry one.
        std::vector<QString> opened;
        bar.showMessageWithAction(first, QStringLiteral("Ouvrir"),
                                  [&] { opened.push_back(first); });
        const QString later = QString::fromUtf8(c.later);
        if (c.standing) {
            bar.showMessageWithAction(later, QStringLiteral("Ouvrir"),
                                      [&] { opened.push_back(later); });
        } else {
            bar.showMessage(later);
        }
        EXPECT_EQ(bar.currentMessage(), later) << "the later result shows at once";
        if (c.standing) {
            // Closes the later message by its action; only that one may run, not the action of the
            // message it replaced.
            bar.triggerAction();
            EXPECT_EQ(opened, std::vector<QString>{later});
        }
        const QString afterwards = c.firstComesBack ? first : QString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar.currentMessage() == afterwards; }))
            << bar.currentMessage().toStdString();
        if (c.firstComesBack) {
            // Longer than the display time of 30: having been covered by a timed message must not
            // turn the first one into a timed one.
            QTest::qWait(80);
            EXPECT_EQ(bar.currentMessage(), first) << "back, it stands again";
            bar.triggerAction();
            EXPECT_EQ(opened, std::vector<QString>{first});
            EXPECT_TRUE(bar.currentMessage().isEmpty());
        }
    }
}

TEST(SnackBar, AMessageShownAloneKeepsItsOwnTimeAndClosesByItsHandle) {
    QWidget parent;
    SnackBar bar(&parent, 20);
    parent.show();
    bar.showMessage(QStringLiteral("a"));
    bar.showMessage(QStringLiteral("b"));
    // Takes the place of the message showing and empties the queue, so neither "a" nor "b" comes
    // back. Its own 60000 counts instead of the bar's 20, which the wait of 80 below shows.
    const int handle = bar.showOnlyMessage(QStringLiteral("origin"), 60000);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("origin"));
    EXPECT_EQ(bar.pendingCount(), 0);
    QTest::qWait(80);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("origin"));
    // Waits behind the standing-alone message, so closing that one by its handle must bring this
    // one up at once.
    bar.showMessage(QStringLiteral("later"));
    bar.closeMessage(handle);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("later"));
    // A handle whose message is gone closes nothing.
    bar.closeMessage(handle);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("later"));
}

TEST(DrillBitIcon, ScalesToItsSizeInItsColour) {
    // Starts fully transparent, so a pixel with any alpha was painted by the icon.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter must be destroyed before the pixels are read, which is why it has a block of
        // its own.
        QPainter painter(&image);
        paintDrillBit(painter, QSizeF(32, 32), QColor(255, 0, 0, 128));
    }
    int painted = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0) {
                ++painted;
                // The colour's alpha is 128, with one step left for rounding. Parts painted over
                // each other would show here: 128 over 128 gives about 192.
                EXPECT_LE(c.alpha(), 129);
                EXPECT_EQ(c.green(), 0);
            }
        }
    }
    // A low floor for the 1024 pixels: an icon that paints nothing, or ignores its size and comes
    // out tiny, fails.
    EXPECT_GT(painted, 50);
    // The tip points to the lower right: the upper-left corner stays empty.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
}

}  // namespace
}  // namespace quarv
