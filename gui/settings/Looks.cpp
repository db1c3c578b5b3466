/*
 * Applies an application-wide style sheet, a "look", from a named resource. Each sheet is cached
 * under its lower-cased name, so a resource is read once until ResetLooks. ApplyLook records the
 * number parsed from the name. ApplyStoredLook reads the number saved in the style file and falls
 * back to look 0, and BuildLookMenu adds numbered items that pass the chosen action to the main
 * window.
 */
#include "settings/Looks.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "app/main.h"
#include "platform/Convert.h"
#include "platform/Resources.h"
#include "settings/FunctionsUnit.h"

namespace {

// Set only by ApplyLook and ResetLooks.
int currentLook = -1;
// Style sheets already loaded from their resources, by resource name.
QHash<QString, QString>& loadedStyles()
{
    static QHash<QString, QString> styles;
    return styles;
}

}  // namespace

QString LookResourceName(int look) { return QStringLiteral("Style_%1").arg(look); }

bool ApplyLook(const QString& resourceName)
{
    QString style;
    // Lower-casing makes "Style_3" and "style_3" share one cache entry.
    const auto loaded = loadedStyles().constFind(resourceName.toLower());
    if (loaded != loadedStyles().constEnd()) {
        style = loaded.value();
    } else {
        const auto data = platform::FindResource(resourceName);
        // A missing resource changes neither the sheet nor currentLook.
        if (!data)
            return false;
        style = QString::fromUtf8(*data);
        loadedStyles().insert(resourceName.toLower(), style);
    }
    // Without a QApplication the sheet is still cached and its number still recorded.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(style);
    bool ok = false;
    // Skips the six-character prefix: "Style_3" gives 3, while a name whose rest is not a number
    // gives -1.
    const int number = resourceName.mid(6).toInt(&ok);
    currentLook = ok ? number : -1;
    return true;
}

int CurrentLook() { return currentLook; }

QString StyleFilePath()
{
    const QString maker = MakerFolder();
    // With no maker folder the path is relative to the working directory.
    return maker.isEmpty() ? QStringLiteral("style.txt") : QDir(maker).filePath(QStringLiteral("style.txt"));
}

void BuildLookMenu()
{
    if (!formMain)
        return;
    for (int n = 0; n < 7; ++n) {
        QAction* item = new QAction(QString::number(n), formMain);
        item->setObjectName(QStringLiteral("itmLook%1").arg(n));
        QObject::connect(item, &QAction::triggered, formMain, [item] { formMain->menuLookClickItem(item); });
        formMain->LookMenuItems.append(item);
        formMain->menuLook->addAction(item);
    }
}

void ApplyStoredLook()
{
    const QString path = StyleFilePath();
    if (QFileInfo::exists(path)) {
        // A hand-edited file that is no look number leaves look 0 in place and
        // the file as it is.
        try {
            // A number with no matching resource makes ApplyLook return false, which also falls
            // through to look 0.
            if (ApplyLook(LookResourceName(StrToInt(ReadSettingText(path)))))
                return;
        } catch (const EditorError&) {
        }
    }
    ApplyLook(LookResourceName(0));
}

void ResetLooks()
{
    currentLook = -1;
    loadedStyles().clear();
}
