/*
 * Makes a window usable from a screen reader and the keyboard: controls get names and
 * descriptions, the Tab chain follows their place on screen, and RotaryDial widgets get an
 * accessible interface with a 0 to 100 value. InstallAccessibleDials registers a factory that Qt's
 * accessibility asks for each object; it answers only for a widget whose class name is RotaryDial
 * and returns null otherwise, leaving other objects to Qt's own interfaces. MakeAccessible
 * finishes by calling OrderTabsByLayout, so the Tab order is rebuilt each time names are applied.
 */
#include "app/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

#include "editor/RotaryDial.h"

namespace {

// A dial as a screen reader sees it: role Dial, its value the percent of
// the travel (0 to 100), settable like the keys set it.
class AccessibleRotaryDial : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleRotaryDial(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Dial) {}

    // The value interface is this same object, so Qt reaches currentValue and setCurrentValue
    // through the cast.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return RotaryDial::positionText(dial()->angle());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return percentOf(dial()->angle()); }
    void setCurrentValue(const QVariant& value) override
    {
        const int percent = std::clamp(value.toInt(), 0, 100);
        // Percent back to travel, rounded to the nearest step: 50 gives (13500 + 50) / 100 = 135,
        // and 1 gives 320 / 100 = 3; requests outside 0 to 100 end at the dial's ends.
        dial()->setAngle(RotaryDial::angleOfTravel((percent * 270 + 50) / 100));
    }
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

    // Travel 0 to 270 becomes 0 to 100: travel 135 gives 50.
    static int percentOf(int angle) { return qRound(RotaryDial::travelOf(angle) * 100.0 / 270); }

private:
    // The factory builds this class only for objects whose class name is RotaryDial, which the
    // cast relies on.
    RotaryDial* dial() const { return static_cast<RotaryDial*>(widget()); }
};

QAccessibleInterface* dialFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("RotaryDial") && object && object->isWidgetType())
        return new AccessibleRotaryDial(static_cast<QWidget*>(object));
    return nullptr;
}

bool interactive(QWidget* w)
{
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<RotaryDial*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w);
}

}  // namespace

void InstallAccessibleDials()
{
    // A function-local flag, so later calls do not register the factory again.
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(&dialFactory);
}

void MakeAccessible(QWidget* window, const QHash<QString, QString>& names)
{
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!interactive(w)) continue;
        // A name from `names` replaces the control's own; controls without an entry keep theirs.
        if (const auto name = names.constFind(w->objectName()); name != names.constEnd()) w->setAccessibleName(*name);
        // The tool tip becomes the description only when none is set.
        if (w->accessibleDescription().isEmpty() && !w->toolTip().isEmpty()) w->setAccessibleDescription(w->toolTip());
    }
    // The text field of an editable box answers to the box's name.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (auto* box = qobject_cast<QComboBox*>(edit->parentWidget()); box && edit->accessibleName().isEmpty())
            edit->setAccessibleName(box->accessibleName());
    OrderTabsByLayout(window);
}

void OrderTabsByLayout(QWidget* window)
{
    QList<QWidget*> focusable;
    for (QWidget* w : window->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->isWindow() && w->window() == window) focusable << w;
    // Rows from the top: a control more than a few pixels below the one
    // above it starts a new row; each row from the left.
    constexpr int RowTolerance = 8;
    const auto top = [window](QWidget* w) { return w->mapTo(window, QPoint(0, 0)); };
    // Stable sorts keep controls with the same position in their creation order.
    std::stable_sort(focusable.begin(), focusable.end(), [&](QWidget* a, QWidget* b) { return top(a).y() < top(b).y(); });
    QList<QWidget*> ordered;
    for (qsizetype start = 0; start < focusable.size();) {
        qsizetype end = start + 1;
        while (end < focusable.size() && top(focusable[end]).y() - top(focusable[end - 1]).y() <= RowTolerance) ++end;
        QList<QWidget*> row = focusable.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(), [&](QWidget* a, QWidget* b) { return top(a).x() < top(b).x(); });
        ordered += row;
        start = end;
    }
    focusable = ordered;
    // Chaining each control to the next sets the whole order in one pass.
    for (qsizetype i = 1; i < focusable.size(); ++i) QWidget::setTabOrder(focusable[i - 1], focusable[i]);
}
