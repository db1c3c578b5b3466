#pragma once
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "test_paths.h"

// Starts brontle-virtual-pedal with `arguments` and returns the path of the
// pseudo-terminal it serves (its first line of output), or an empty text
// when the program is not built or printed no path.
inline QString StartPtyPedal(QProcess& pedal, const QStringList& arguments)
{
    const QString program = QStringLiteral(BRONTLE_BINARY_DIR "/brontle-virtual-pedal");
    if (!QFileInfo::exists(program)) return {};
    pedal.start(program, arguments);
    if (!pedal.waitForStarted(10000)) return {};
    QByteArray firstLine;
    for (int i = 0; i < 100 && !firstLine.contains('\n'); ++i) {
        pedal.waitForReadyRead(100);
        firstLine += pedal.readAllStandardOutput();
    }
    const QString path = QString::fromLocal8Bit(firstLine.left(firstLine.indexOf('\n')).trimmed());
    return path.startsWith("/dev/") ? path : QString();
}
