#include "update/VersionText.h"

#include <QFile>
#include <QtEndian>

bool IsVersionText(const QString& text)
{
    bool digit = false;
    for (QChar c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.')
            return false;
    }
    return digit;
}

QString VersionDigits(const QString& text) { return QString(text).remove('.'); }

bool IsNewerVersion(const QString& candidate, const QString& current)
{
    auto number = [](const QString& text) {
        QString digits = VersionDigits(text);
        qsizetype zeros = 0;
        while (zeros < digits.size() - 1 && digits[zeros] == '0')
            ++zeros;
        return digits.mid(zeros);
    };
    const QString a = number(candidate);
    const QString b = number(current);
    if (a.size() != b.size())
        return a.size() > b.size();
    return a > b;
}

QString FileVersionText(const QByteArray& programFile)
{
    // VS_VERSIONINFO: three 16-bit words, the UTF-16 key "VS_VERSION_INFO"
    // with its terminating zero, padding to 32 bits, then VS_FIXEDFILEINFO
    // (signature 0xFEEF04BD, structure version, file version high, low...).
    static const QByteArray key = [] {
        const char text[] = "VS_VERSION_INFO";  // with its closing zero
        QByteArray k;
        for (char c : text) {
            k.append(c);
            k.append('\0');
        }
        return k;
    }();
    static const QByteArray signature("\xBD\x04\xEF\xFE", 4);
    for (qsizetype at = programFile.indexOf(key); at >= 0; at = programFile.indexOf(key, at + 1)) {
        const qsizetype fixed = programFile.indexOf(signature, at + key.size());
        // At most the padding lies between the key and the fixed part.
        if (fixed < 0 || fixed > at + key.size() + 3 || fixed + 12 > programFile.size())
            continue;
        const quint32 high = qFromLittleEndian<quint32>(programFile.constData() + fixed + 8);
        return QStringLiteral("%1.%2").arg(high >> 16).arg(high & 0xFFFF);
    }
    return {};
}

QString ReadFileVersion(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return FileVersionText(file.readAll());
}
