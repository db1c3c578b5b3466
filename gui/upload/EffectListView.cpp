/*
 * Connects the effect list box to the core effect list: fills it from ResourceLines, reads its
 * texts back and passes on the current selection.
 */
#include "upload/EffectListView.h"

#include <QListWidget>

#include "app/main.h"

void FillEffectList(QListWidget* list)
{
    if (!list) return;
    for (const QString& line : std::as_const(ResourceLines)) list->addItem(line);
}

qint32 RequiredAlgorithmNumberOf(const QListWidget* list)
{
    QStringList entries;
    if (list)
        for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
    return RequiredAlgorithmNumberOf(entries);
}

void TformMain::GetResourceFile()
{
    QListWidgetItem* item = lstEffects->currentItem();
    // Without a current item, nullopt goes with the row.
    SelectEffectEntry(lstEffects->currentRow(), item ? std::optional(item->text()) : std::nullopt);
}
