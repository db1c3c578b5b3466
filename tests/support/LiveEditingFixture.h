#pragma once
// The seven windows with the editor's outgoing messages recorded instead of
// sent, and a maker of the pedal's 106-value report.
#include <QVector>
#include <array>

#include "EditorFixture.h"
#include "protocol/MainState.h"
#include "app/main.h"
#include "editor/EditorSend.h"
#include "editor/FXsettings.h"
#include "protocol/DeviceInfo.h"

struct SentMessage {
    QString hex;
    bool purgeFirst;
    qint64 atUs;  // on the fixture's virtual clock
};

class LiveEditingFixture : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        SetMessageSink([this](const QString& hex, bool purge) { sent.push_back({hex, purge, timing.now}); });
        startEditor();
        InstallDeviceInfoRequest();  // as the program entry does
        fx = windows->fxSettings.get();
        main = windows->main.get();
        if (main->lstEffects->count() == 0) main->lstEffects->addItem("Brontle MK3 0015");
        if (mainState.RequiredAlgorithmNumber == 0) mainState.RequiredAlgorithmNumber = 15;
    }
    void TearDown() override
    {
        SetMessageSink(nullptr);
        EditorFixture::TearDown();
    }
    QStringList sentHex() const
    {
        QStringList list;
        for (const SentMessage& m : sent) list << m.hex;
        return list;
    }

    // A complete report: firmware 14, algorithm 0015, effect 0, everything
    // else zero unless set afterwards.
    static QVector<quint8> report(quint8 firmware = 14, quint8 algorithmHigh = 0x00, quint8 algorithmLow = 0x15,
                                  quint8 effect = 0x00)
    {
        QVector<quint8> values(106, 0);
        values[0] = firmware;
        values[1] = algorithmHigh;
        values[2] = algorithmLow;
        values[3] = effect;
        values[24] = 255;
        return values;
    }
    static void setValue(QVector<quint8>& values, int k, quint32 value)
    {
        for (int i = 0; i < 4; ++i) values[26 + 4 * k + i] = quint8(value >> (24 - 8 * i));
    }

    TformFXsettings* fx = nullptr;
    TformMain* main = nullptr;
    std::vector<SentMessage> sent;
};
