// Decoding the pedal's device-information reply: 106 values in the decimal
// reply form.  The decoder's cost follows the reply's length.
#include <benchmark/benchmark.h>

#include "protocol/Communication.h"

static QByteArray deviceInformationReply()
{
    QByteArray reply;
    for (int i = 0; i < 106; ++i) reply += QByteArray::number((i * 37) % 256) + "\r\n";
    return reply;
}

static void DecodeDeviceInformationReply(benchmark::State& state)
{
    const QByteArray reply = deviceInformationReply();
    for (auto _ : state) {
        DecodedValues decoded = DecodeReplyValues(reply);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(DecodeDeviceInformationReply)->Unit(benchmark::kMicrosecond);
