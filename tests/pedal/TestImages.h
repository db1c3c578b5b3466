#pragma once
// Small algorithm images and helpers for the virtual pedal's tests.
#include <QByteArray>
#include <QList>
#include <map>
#include <vector>

#include "pedal/PedalModel.h"

namespace testimages {

inline void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

inline void writeMessage(QByteArray& stream, quint16 dspAddress, const QByteArray& data)
{
    stream.append(char(0x01));
    put16(stream, quint16(data.size() + 3));
    stream.append(char(0x00));
    put16(stream, dspAddress);
    stream.append(data);
}

// An image of the shape the pedal expects: core control, no-operations,
// interface registers, parameter memory from 0x0000, program memory from
// 0x0400, control registers, core control again, end mark, zero padding to
// a multiple of 32 bytes.
inline QByteArray BuildImage(quint16 number, const std::map<int, quint16>& words,
                             const std::vector<quint32>& parameters, int instructions = 16)
{
    QByteArray header(128, '\0');
    for (const auto& [index, address] : words) {
        header[3 + 2 * index] = char(address >> 8);
        header[4 + 2 * index] = char(address & 0xFF);
    }
    header[123] = char(number >> 8);
    header[124] = char(number & 0xFF);
    header[126] = 0x10;
    header[127] = 0x12;

    QByteArray stream;
    writeMessage(stream, 0x081C, QByteArray::fromHex("001C"));
    stream.append(QByteArray(18, char(0x03)));
    writeMessage(stream, 0x0800, QByteArray(32, '\0'));
    QByteArray params;
    for (quint32 v : parameters) {
        put16(params, quint16(v >> 16));
        put16(params, quint16(v & 0xFFFF));
    }
    if (!params.isEmpty()) writeMessage(stream, 0x0000, params);
    QByteArray program;
    for (int i = 0; i < instructions; ++i)
        program.append(QByteArray::fromHex("00E8012200").replace(4, 1, QByteArray(1, char(i))));
    writeMessage(stream, 0x0400, program);
    for (quint16 reg = 0x081D; reg <= 0x0827; ++reg) writeMessage(stream, reg, QByteArray::fromHex("0000"));
    writeMessage(stream, 0x081C, QByteArray::fromHex("001C"));
    stream.append(char(0x06));

    QByteArray image = header + stream;
    image.append(QByteArray((32 - image.size() % 32) % 32, '\0'));
    const int length = image.size();
    image[0] = char(length >> 16);
    image[1] = char((length >> 8) & 0xFF);
    image[2] = char(length & 0xFF);
    return image;
}

// Address words of the test algorithm (report order -> DSP address), and
// parameter memory with value 0x1000 + address at every address.
inline std::map<int, quint16> TestWords()
{
    std::map<int, quint16> w;
    const int indexes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    quint16 address = 0x0010;
    for (int i : indexes) w[i] = address++;
    w[9] = 0x0040;  // words the editor reads past
    w[10] = 0x0041;
    w[11] = 0x0042;
    return w;
}

inline std::vector<quint32> TestParameters(int count = 80)
{
    std::vector<quint32> p;
    for (int a = 0; a < count; ++a) p.push_back(0x1000u + quint32(a));
    return p;
}

inline QByteArray TestImage(quint16 number = 0x0015)
{
    return BuildImage(number, TestWords(), TestParameters());
}

// Values of a reply in the decimal reply form.
inline QList<int> DecodeValues(const QByteArray& reply, bool* clean = nullptr)
{
    QList<int> values;
    bool ok = true;
    for (const QByteArray& field : reply.split('\n')) {
        QByteArray f = field;
        if (f.endsWith('\r')) f.chop(1);
        if (f.isEmpty()) continue;
        bool fieldOk = false;
        values << f.toInt(&fieldOk);
        ok = ok && fieldOk;
    }
    if (clean) *clean = ok;
    return values;
}

// Drives the model directly, one byte every 10 microseconds.
struct ModelDriver {
    pedal::PedalModel model{14, 0};
    qint64 now = 1'000'000;

    ModelDriver() { model.installAlgorithm(*pedal::ParseAlgorithmImage(TestImage())); }

    QByteArray send(const QByteArray& bytes)
    {
        for (char c : bytes) {
            model.receive(quint8(c), now);
            now += 10;
        }
        return collect();
    }
    QByteArray sendHex(const QByteArray& hex) { return send(QByteArray::fromHex(hex)); }
    QByteArray collect()
    {
        QByteArray result;
        for (const auto& o : model.takeOutput()) result += o.bytes;
        return result;
    }
    void wait(qint64 us)
    {
        now += us;
        model.advance(now);
    }
    QList<int> info() { return DecodeValues(sendHex("0200")); }
};

}  // namespace testimages
