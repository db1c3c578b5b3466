// The real message boxes (not the scripted double): where they open, that
// their title has room, and how they look under the looks (PNG files under
// the build folder's screenshots/ for a person to look at).
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "EditorFixture.h"
#include "app/main.h"
#include "editor/FXsettings.h"
#include "platform/Dialogs.h"
#include "settings/FunctionsUnit.h"
#include "settings/Looks.h"
#include "test_paths.h"

namespace {

struct SeenBox {
    QRect frame;
    QString title;
    QImage image;
    QStringList texts;  // the labels' texts
    bool whole = true;  // every label shows its text whole
};

// Runs `ask`, which opens one real message box, and closes the box as soon
// as it shows, recording what it looked like.
SeenBox seeRealBox(const std::function<void()>& ask)
{
    SeenBox seen;
    QTimer poll;
    poll.setInterval(5);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (clock.elapsed() > 5000) {
                // Not shown as the active modal box: close whatever box is
                // open so the test ends (with an empty record) instead of hanging.
                poll.stop();
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* stray = qobject_cast<QMessageBox*>(top); stray && stray->isVisible()) stray->done(0);
            }
            return;
        }
        poll.stop();
        QCoreApplication::processEvents();
        seen.frame = box->frameGeometry();
        seen.title = box->windowTitle();
        seen.image = box->grab().toImage();
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisible()) continue;
            seen.texts << label->text();
            // A wrapping label shows its text on as many lines as it needs.
            const QRect room = label->contentsRect();
            const QRect need = label->fontMetrics().boundingRect(
                QRect(0, 0, room.width(), 100000), label->wordWrap() ? int(Qt::TextWordWrap) : 0, label->text());
            if (need.width() > room.width() || need.height() > room.height()) {
                seen.whole = false;
                seen.texts << QStringLiteral("cut: %1x%2 needed in %3x%4")
                                  .arg(need.width())
                                  .arg(need.height())
                                  .arg(room.width())
                                  .arg(room.height());
            }
        }
        box->done(QMessageBox::No);
    });
    poll.start();
    platform::setDialogs(nullptr);
    ask();
    poll.stop();
    return seen;
}

}  // namespace

class MessageBoxTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        startEditor();
        main = windows->main.get();
        fx = windows->fxSettings.get();
        main->move(20, 20);
        main->show();
        fx->move(340, 100);
        fx->show();
    }
    void TearDown() override
    {
        platform::setDialogs(&dialogs);
        EditorFixture::TearDown();
    }
    static void activate(QWidget* window)
    {
        window->activateWindow();
        window->raise();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    TformMain* main = nullptr;
    TformFXsettings* fx = nullptr;
};

TEST_F(MessageBoxTest, OpensCentredOnTheWindowThatAsked)
{
    for (QWidget* asking : std::initializer_list<QWidget*>{main, fx, main}) {
        SCOPED_TRACE(asking->objectName().toStdString());
        activate(asking);
        const SeenBox box = seeRealBox([] { platform::ShowMessage("Device unlinked"); });
        ASSERT_FALSE(box.frame.isEmpty()) << "no box showed";
        const QPoint offset = box.frame.center() - asking->frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << ", " << offset.y();
    }
}

TEST_F(MessageBoxTest, WithNoEditorWindowActiveItOpensOverTheMainWindowNotTheScreen)
{
    // The player works in another program (here: a window that goes away);
    // a report from the periodic read still opens over the editor.
    fx->hide();
    {
        QWidget other;
        other.setGeometry(500, 400, 100, 100);
        other.show();
        activate(&other);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    const SeenBox box = seeRealBox([] { platform::ShowMessage("The pedal was disconnected."); });
    ASSERT_FALSE(box.frame.isEmpty());
    EXPECT_LE((box.frame.center() - main->frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(MessageBoxTest, QuestionsOpenCentredAndAnswerNo)
{
    activate(fx);
    bool answer = true;
    const SeenBox box = seeRealBox([&] { answer = platform::AskYesNo("Change current Instrument?"); });
    ASSERT_FALSE(box.frame.isEmpty());
    EXPECT_FALSE(answer);
    EXPECT_LE((box.frame.center() - fx->frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(MessageBoxTest, EnterAnswersTheQuestionsDefault)
{
    activate(main);
    const struct {
        platform::DefaultAnswer defaultAnswer;
        bool enterGives;
    } rows[] = {{platform::DefaultAnswer::No, false}, {platform::DefaultAnswer::Yes, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.enterGives ? "default Yes" : "default No");
        bool shown = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll.stop();
            shown = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTimer::singleShot(5000, [] {  // never hang on a box the key did not close
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::Cancel);
        });
        poll.start();
        platform::setDialogs(nullptr);
        const bool answer = platform::AskYesNo("Erase EEPROM now?", row.defaultAnswer);
        ASSERT_TRUE(shown);
        EXPECT_EQ(answer, row.enterGives);
    }
}

TEST_F(MessageBoxTest, TheTitleHasRoomAndEveryTextShowsWholeUnderTheLooks)
{
    const QString folder = QStringLiteral(BRONTLE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString scale =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "_x" + qEnvironmentVariable("QT_SCALE_FACTOR") : QString();
    activate(main);
    for (int look : {0, 1, 3}) {
        SCOPED_TRACE("look " + std::to_string(look));
        ASSERT_TRUE(ApplyLook(LookResourceName(look)));
        for (const char* text :
             {"OK", "Upload the latest version of Brontle MK3 algorithm:\r\nUpload Brontle MK3 0015"}) {
            const SeenBox box = seeRealBox([text] { platform::ShowMessage(text); });
            ASSERT_FALSE(box.frame.isEmpty());
            EXPECT_EQ(box.title, "Brontle Editor");
            EXPECT_TRUE(box.whole) << box.texts.join(" | ").toStdString();
            // Room for the whole title in the window manager's title bar,
            // next to its icon and three buttons (each at least a text line high).
            QFont bold = main->font();
            bold.setBold(true);
            const QFontMetrics title(bold);
            EXPECT_GE(box.frame.width(), title.horizontalAdvance(box.title) + 4 * title.height()) << text;
            box.image.save(QStringLiteral("%1/messagebox_look%2_%3%4.png")
                               .arg(folder)
                               .arg(look)
                               .arg(QString(text).size() > 2 ? "long" : "short")
                               .arg(scale));
        }
    }
}
