// Renders the windows offscreen to PNG files under the build folder
// (screenshots/), for a person to look at, and checks that they paint.
#include "EditorFixture.h"
#include "TextFit.h"

#include "app/main.h"
#include "console/PrintConsole.h"
#include "settings/FunctionsUnit.h"
#include "settings/Looks.h"
#include "test_paths.h"

#include <QDir>
#include <QListWidget>
#include <QSet>

namespace {
// Counts distinct colours by sampling every second pixel in each direction, so a 100x100 grab
// checks 2,500 pixels. A blank or single-colour grab gives 1 and fails the "more than 4" checks.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}
}  // namespace

class ScreenshotTest : public EditorFixture {};

TEST_F(ScreenshotTest, MainWindowAndConsolePaintUnderEveryLook)
{
    startEditor();
    const QString folder = QStringLiteral(BRONTLE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    windows->main->show();
    // An empty effect list gets one item so the screenshot shows a filled list.
    if (windows->main->lstEffects->count() == 0)
        windows->main->lstEffects->addItem("Brontle MK3 0015");
    formPrint->show();
    ConsolePrint("FT device count: 1");
    ConsolePrint("FT_Device_String: BR000015");
    ConsoleAppend("baud rate = 115200");
    // Looks 0 to 7 are applied in turn, and a look that fails to apply stops the test at once.
    for (int look = 0; look < 8; ++look) {
        ASSERT_TRUE(ApplyLook(LookResourceName(look)));
        QCoreApplication::processEvents();
        const QImage main = windows->main->grab().toImage();
        const QImage console = formPrint->grab().toImage();
        EXPECT_GT(distinctColours(main), 4) << "look " << look;
        EXPECT_GT(distinctColours(console), 4) << "look " << look;
        main.save(QStringLiteral("%1/main_look%2.png").arg(folder).arg(look));
        console.save(QStringLiteral("%1/console_look%2.png").arg(folder).arg(look));
    }
}

TEST_F(ScreenshotTest, EveryWindowShowsItsTextsWholeUnderEveryLook)
{
    startEditor();
    // Every top window is shown before the loop, so each look is applied and checked while all of
    // them are visible.
    for (QWidget* window : topWindows()) window->show();
    for (int look = 0; look < 8; ++look) {
        ASSERT_TRUE(ApplyLook(LookResourceName(look)));
        QCoreApplication::processEvents();
        for (QWidget* window : topWindows()) {
            const QStringList cut = CutTexts(window);
            EXPECT_TRUE(cut.isEmpty()) << "look " << look << ": " << cut.join("; ").toStdString();
        }
    }
}
