#include "EditorFixture.h"

#include "app/MainState.h"
#include "app/main.h"

#include <QLabel>
#include <QPushButton>

class StartupTest : public EditorFixture {};

TEST_F(StartupTest, OnlyTheMainWindowIsVisibleAfterStart)
{
    startEditor();
    windows->main->show();
    EXPECT_TRUE(windows->main->isVisible());
    for (QWidget* w : topWindows()) {
        if (w != windows->main.get())
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    }
    EXPECT_EQ(find<QLabel>("lblDeviceName")->text(), "No device found");
    EXPECT_EQ(mainState.RequiredFirmwareVersion, 14);
}
