// A conversion or file failure inside an event handler is reported by the
// handler itself with the general error report; it must never unwind through
// Qt's frames (signal delivery, event dispatch) to the application object.
// The handlers are called here as Qt calls them, outside any try block: a
// failure that escapes fails the test.
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <functional>

#include "EditorFixture.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "console/PrintConsole.h"
#include "settings/FunctionsUnit.h"
#include "settings/Looks.h"

class HandlerErrorsTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        startEditor();
        dialogs.expectMessages();
    }
    // A folder where the handler wants to write a file: the write fails.
    static void blockFile(const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }
};

TEST_F(HandlerErrorsTest, EachHandlerReportsItsOwnFailureOnce)
{
    TformMain* main = windows->main.get();
    struct Case {
        const char* handler;
        std::function<void()> prepare;
        std::function<void()> run;
        std::function<QString()> message;  // the whole text, or its start
    };
    const Case cases[] = {
        {"effect list click with a non-decimal algorithm",
         [] {
             mainState.DeviceLinked = true;
             mainState.DeviceAlgorithmVersion = "000F";
         },
         [main] { main->effetto_cliccato(main->lstEffects->item(0)); },
         [] { return QString("'000F' is not a valid integer value"); }},
        {"calculator Q", [] { formPrint->edtQ->setText("1.5.2"); }, [] { formPrint->edtQChange(); },
         [] { return QString("'1.5.2' is not a valid floating point value"); }},
        {"calculator boost", [] { formPrint->edtBoost->setText("-6 dB"); }, [] { formPrint->edtBoostChange(); },
         [] { return QString("'-6 dB' is not a valid floating point value"); }},
        {"look item with style.txt unwritable", [] { blockFile(StyleFilePath()); },
         [main] { main->menuLookClickItem(main->LookMenuItems[3]); },
         [] { return "Cannot write the settings file " + QDir::toNativeSeparators(StyleFilePath()); }},
        {"Report USB Errors with its file unwritable",
         [this] {
             QFile::remove(settingsPath("ReportUSBErrors.txt"));
             blockFile(settingsPath("ReportUSBErrors.txt"));
         },
         [main] { main->menuReportUSBErrorsClick(); },
         [this] {
             return "Cannot write the settings file " + QDir::toNativeSeparators(settingsPath("ReportUSBErrors.txt"));
         }},
        {"instrument range with Instrument.txt unwritable",
         [this] {
             dialogs.answerYes();
             blockFile(settingsPath("Instrument.txt"));
         },
         [main] { main->menuLowClick(); },
         [this] {
             return "Cannot write the settings file " + QDir::toNativeSeparators(settingsPath("Instrument.txt"));
         }},
    };
    ASSERT_GT(main->lstEffects->count(), 0);
    for (const Case& c : cases) {
        dialogs.messages.clear();
        c.prepare();
        bool escaped = false;
        try {
            c.run();
        } catch (...) {
            escaped = true;
        }
        EXPECT_FALSE(escaped) << c.handler << ": the failure left the handler";
        ASSERT_EQ(dialogs.messages.size(), 1) << c.handler;
        EXPECT_TRUE(dialogs.messages[0].startsWith(c.message()))
            << c.handler << ": " << dialogs.messages[0].toStdString();
    }
}
