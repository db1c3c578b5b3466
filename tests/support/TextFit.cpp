/*
 * Checks that a control's text shows whole where its window puts it. CutText measures the text
 * with the widget's font metrics against the room the style gives a label, a combo box's edit
 * field or a button's contents. CutTexts collects these faults for every visible text-bearing
 * control under a window, each prefixed with the window's object name.
 */
#include "TextFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include "editor/FXsettings.h"

QString CutText(QWidget* w)
{
    const QFontMetrics metrics = w->fontMetrics();
    // The width must not exceed the room, while the height may overrun it by 2 px, so a 16 px font
    // still fits a 14 px room.
    auto fits = [&](const QString& text, QRect room) {
        return metrics.horizontalAdvance(text) <= room.width() && metrics.height() <= room.height() + 2;
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->text().isEmpty() && !fits(label->text(), label->contentsRect())) return label->text();
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        // Every item is measured in a non-editable box's field, not just the current one, since
        // any of them may be shown.
        option.editable = false;
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        for (int i = 0; i < box->count(); ++i)
            if (!fits(box->itemText(i), field))
                return QStringLiteral("%1: %2 (%3 px in %4)")
                    .arg(box->objectName(), box->itemText(i))
                    .arg(metrics.horizontalAdvance(box->itemText(i)))
                    .arg(field.width());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QStyle::SubElement contents =
            qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        if (!fits(button->text(), room)) return button->text();
    }
    // A label's text must lie inside its parent, clear of a group's outline.
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty() && w->parentWidget()) {
        const QSize textSize(metrics.horizontalAdvance(label->text()), metrics.height());
        const QRect text =
            QStyle::alignedRect(label->layoutDirection(), label->alignment(), textSize, label->contentsRect())
                .translated(label->pos());
        // Inside an OutlineFrame the allowed area shrinks by 2 px on each side, so a 100 by 50
        // parent leaves 96 by 46 starting at (2, 2).
        const int clear = qobject_cast<OutlineFrame*>(w->parentWidget()) ? 2 : 0;
        if (!w->parentWidget()->rect().adjusted(clear, clear, -clear, -clear).contains(text))
            return label->text() + " reaches over the edge of " + w->parentWidget()->objectName();
    }
    return {};
}

QStringList CutTexts(QWidget* window)
{
    QStringList faults;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QCheckBox*>(w) &&
            !qobject_cast<QRadioButton*>(w))
            continue;
        // Visibility is judged against the window, so the window itself need not be shown.
        if (!w->isVisibleTo(window)) continue;
        const QString cut = CutText(w);
        if (!cut.isEmpty()) faults << window->objectName() + ": " + cut;
    }
    return faults;
}
