// The seven windows as assistive technology and the keyboard meet them: a
// name and a role for every interactive control, its tool tip as the
// description, dials with a value, switches with their checked state, and a
// Tab order that reaches every control in the order of the layout.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "EditorFixture.h"
#include "app/main.h"
#include "editor/EditorSend.h"
#include "editor/FXsettings.h"
#include "editor/OnOffSwitch.h"
#include "editor/RotaryDial.h"
#include "protocol/MainState.h"

namespace {

bool interactive(QWidget* w)
{
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<RotaryDial*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

class AccessibilityTest : public EditorFixture {
protected:
    QList<QWidget*> windowsToCheck() const { return topWindows(); }
    static QString describe(QWidget* w) { return w->window()->objectName() + "/" + w->objectName(); }
};

TEST_F(AccessibilityTest, EveryInteractiveControlHasANameARoleAndItsTipAsDescription)
{
    startEditor();
    int checked = 0;
    for (QWidget* window : windowsToCheck()) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Qt's own helpers (the menu bar's overflow button) are Qt's to name.
            if (!interactive(w) || !w->isVisibleTo(window) || w->objectName().startsWith("qt_")) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr) << describe(w).toStdString();
            ++checked;
            EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
                << describe(w).toStdString() << " (" << w->metaObject()->className() << ") has no name";
            EXPECT_NE(a->role(), QAccessible::NoRole) << describe(w).toStdString();
            EXPECT_NE(a->role(), QAccessible::Client) << describe(w).toStdString() << " has no role of its own";
            if (!w->toolTip().isEmpty())
                EXPECT_EQ(a->text(QAccessible::Description), w->toolTip()) << describe(w).toStdString();
        }
    }
    EXPECT_GT(checked, 60) << "the windows' controls were found";
}

TEST_F(AccessibilityTest, DialsHaveAValueAndSwitchesACheckedState)
{
    startEditor();
    TformFXsettings& fx = *windows->fxSettings;
    mainState.LoadingFromPedal = true;  // moving the controls sends nothing
    const QList<RotaryDial*> dials = fx.findChildren<RotaryDial*>();
    ASSERT_GE(dials.size(), 12);
    for (RotaryDial* dial : dials) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(dial);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Dial) << dial->objectName().toStdString();
        QAccessibleValueInterface* value = a->valueInterface();
        ASSERT_NE(value, nullptr) << dial->objectName().toStdString() << " has no value interface";
        EXPECT_EQ(value->minimumValue().toInt(), 0);
        EXPECT_EQ(value->maximumValue().toInt(), 100);
        dial->setAngle(90);
        EXPECT_EQ(QString::number(value->currentValue().toInt()) + '%', RotaryDial::positionText(90))
            << "the value reads as the percent shown";
        EXPECT_EQ(a->text(QAccessible::Value), RotaryDial::positionText(90));
    }
    for (OnOffSwitch* swt : fx.findChildren<OnOffSwitch*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(swt);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->state().checkable) << swt->objectName().toStdString();
        const QSignalBlocker quiet(swt);
        swt->setChecked(true);
        EXPECT_TRUE(a->state().checked) << swt->objectName().toStdString();
        swt->setChecked(false);
        EXPECT_FALSE(a->state().checked) << swt->objectName().toStdString();
    }
}

// Each step of a dial is announced with the percent it now shows.
TEST_F(AccessibilityTest, ADialAnnouncesEveryStep)
{
    startEditor();
    mainState.LoadingFromPedal = true;  // turning it sends nothing
    RotaryDial* dial = windows->fxSettings->dialDry;
    QList<int> announced;
    RotaryDial::announced = [&](RotaryDial* from, int percent) {
        if (from == dial) announced << percent;
    };
    dial->setEnabled(true);
    dial->setAngle(-135);
    announced.clear();
    dial->setFocus();
    QTest::keyClick(dial, Qt::Key_Right);
    QTest::keyClick(dial, Qt::Key_Right);
    RotaryDial::announced = nullptr;
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(QString::number(announced.last()) + '%', RotaryDial::positionText(dial->angle()));
}

// Tab reaches every control, row by row from the top, left to right.
TEST_F(AccessibilityTest, TabReachesEveryControlInTheOrderOfTheLayout)
{
    startEditor();
    for (QWidget* window : windowsToCheck()) {
        SCOPED_TRACE(window->objectName().toStdString());
        QList<QWidget*> focusable;
        for (QWidget* w : window->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->window() == window) focusable << w;
        if (focusable.isEmpty()) continue;
        QList<QWidget*> chain;
        QWidget* w = focusable.first();
        for (int guard = 0; guard < 1000; ++guard) {
            if (focusable.contains(w) && !chain.contains(w)) chain << w;
            w = w->nextInFocusChain();
            if (w == focusable.first()) break;
        }
        for (QWidget* f : focusable)
            EXPECT_TRUE(chain.contains(f)) << describe(f).toStdString() << " is left out of the Tab order";
        // The order of the layout: rows from the top (a control more than
        // 8 px below the one above it starts a new row), each from the left.
        QList<QWidget*> byTop = focusable;
        const auto at = [window](QWidget* c) { return c->mapTo(window, QPoint()); };
        std::stable_sort(byTop.begin(), byTop.end(), [&](QWidget* a, QWidget* b) { return at(a).y() < at(b).y(); });
        QList<QWidget*> expected;
        for (qsizetype first = 0; first < byTop.size();) {
            qsizetype last = first + 1;
            while (last < byTop.size() && at(byTop[last]).y() - at(byTop[last - 1]).y() <= 8) ++last;
            QList<QWidget*> row = byTop.mid(first, last - first);
            std::stable_sort(row.begin(), row.end(), [&](QWidget* a, QWidget* b) { return at(a).x() < at(b).x(); });
            expected += row;
            first = last;
        }
        const qsizetype start = chain.indexOf(expected.first());
        const QList<QWidget*> ordered = chain.mid(start) + chain.mid(0, start);
        QStringList got, want;
        for (QWidget* c : ordered) got << c->objectName();
        for (QWidget* c : expected) want << c->objectName();
        EXPECT_EQ(got, want);
    }
}

// Dials and switches work from the keyboard.
TEST_F(AccessibilityTest, DialsAndSwitchesWorkFromTheKeyboard)
{
    startEditor();
    SetMessageSink([](const QString&, bool) {});  // the messages are not the point here
    TformFXsettings& fx = *windows->fxSettings;
    fx.SetEffectControlsEnabled(true);
    fx.dialSubMix->setAngle(0);
    const int before = fx.dialSubMix->angle();
    QTest::keyClick(fx.dialSubMix, Qt::Key_Up);
    EXPECT_NE(fx.dialSubMix->angle(), before);
    const bool was = fx.swtWave->isChecked();
    QTest::keyClick(fx.swtWave, Qt::Key_Space);
    EXPECT_NE(fx.swtWave->isChecked(), was);
    SetMessageSink(nullptr);
}

}  // namespace
