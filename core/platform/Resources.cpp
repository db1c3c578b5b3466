/*
 * Finds resources by lower-cased file name, using an index built once from every file under :/res,
 * then reads the match whole.
 */
#include "platform/Resources.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>

namespace platform {
namespace {

// Lower-case name -> resource path, built on first use.
const QHash<QString, QString>& resourceIndex()
{
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> map;
        QDirIterator it(":/res", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Names are keyed without case or folder, so for two files with the same name the one
            // iterated last wins.
            map.insert(it.fileName().toLower(), path);
        }
        return map;
    }();
    return index;
}

}  // namespace

std::optional<QByteArray> FindResource(const QString& name)
{
    const auto found = resourceIndex().constFind(name.toLower());
    if (found == resourceIndex().constEnd())
        return std::nullopt;
    QFile file(found.value());
    // A file that cannot be opened reads as absent, although ResourceExists, which checks only the
    // index, still reports it.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool ResourceExists(const QString& name) { return resourceIndex().contains(name.toLower()); }

}  // namespace platform
