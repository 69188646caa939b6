#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

// The buttons of the page run the import and the DXF export.
TEST(DrawingInterchangePage, ImportThenExportThroughTheButtons) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs dialogs;
    EditorPage page(nullptr, &settings, &files, &dialogs);
    page.resize(1200, 800);

    const QString drawing = dir.filePath(QStringLiteral("part.dxf"));
    QFile file(drawing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n10\n5\n20\n5\n40\n3\n0\nENDSEC\n0\nEOF\n");
    file.close();

    QToolButton* import = page.commandButton("import.drawing");
    QToolButton* exportDxf = page.commandButton("export.dxf");
    ASSERT_TRUE(import && exportDxf);
    EXPECT_TRUE(import->isEnabled());
    EXPECT_TRUE(exportDxf->isEnabled());

    const std::size_t before = page.controller().shapes().size();
    files.answers = {drawing};
    import->click();
    EXPECT_EQ(page.controller().shapes().size(), before + 1);

    const QString out = dir.filePath(QStringLiteral("scene.dxf"));
    files.answers = {out};
    exportDxf->click();
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(page.snackBar()->currentMessage(), QStringLiteral("DXF exported: ") + out);

    // The bar of the first export stands until it is closed; the result of
    // the next export does not wait behind it.
    const QString again = dir.filePath(QStringLiteral("again.dxf"));
    files.answers = {again};
    exportDxf->click();
    ASSERT_TRUE(QFile::exists(again));
    EXPECT_EQ(page.snackBar()->currentMessage(), QStringLiteral("DXF exported: ") + again);
}

}  // namespace
}  // namespace quarv
