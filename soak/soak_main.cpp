// brontle-soak: the editor's core against brontle-virtual-pedal programs
// with their fault options, for as long as asked.  Prints its figures and
// exits 0 when nothing hung, crashed, succeeded falsely, misbehaved or grew.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>

#include "Soak.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brontle-soak");

    QCommandLineParser p;
    p.setApplicationDescription(
        "Drives the editor's core against brontle-virtual-pedal on its pseudo-terminal with the pedal's fault "
        "options: link cycles, live writes with split and garbled replies, upgrades with NACKs and their retries, "
        "unplugs and relinks.");
    p.addHelpOption();
    p.addOptions({
        {"minutes", "Run for N minutes (default 30).", "N"},
        {"seconds", "Run for N seconds.", "N"},
        {"seed", "Seed of the random choices (default: a random one, printed).", "N"},
        {"pedal", "The brontle-virtual-pedal program (default: beside this one).", "PATH"},
        {"verbose", "A line for every session and expected failure."},
    });
    p.process(app);

    // Reads a numeric option, or returns the fallback when it is unset. A value that is not a
    // whole number, or is negative, prints the problem and exits with code 2 before any soak
    // starts.
    const auto number = [&](const QString& name, qint64 fallback) -> qint64 {
        if (!p.isSet(name)) return fallback;
        bool ok = false;
        const qint64 v = p.value(name).toLongLong(&ok);
        if (!ok || v < 0) {
            std::fprintf(stderr, "brontle-soak: --%s takes a whole number, not '%s'\n", qPrintable(name),
                         qPrintable(p.value(name)));
            std::exit(2);
        }
        return v;
    };

    SoakOptions options;
    // --seconds wins over --minutes when both are given; for example --seconds 90 gives 90000 ms,
    // and --minutes 2 gives 120000 ms.
    options.durationMs = p.isSet("seconds") ? number("seconds", 0) * 1000 : number("minutes", 30) * 60 * 1000;
    // Shifting right one bit keeps a generated seed at or below 2^63−1, so --seed can take it
    // back: that option is parsed as a non-negative qint64.
    options.seed = p.isSet("seed") ? quint64(number("seed", 0)) : QRandomGenerator::system()->generate64() >> 1;
    options.verbose = p.isSet("verbose");
    // By default the pedal program is looked for in this program's own directory.
    options.pedalProgram = p.isSet("pedal") ? p.value("pedal")
                                            : QCoreApplication::applicationDirPath() + "/brontle-virtual-pedal";
    // A missing or non-executable pedal program ends the run with code 2, without building a Soak.
    if (!QFileInfo(options.pedalProgram).isExecutable()) {
        std::fprintf(stderr, "brontle-soak: no brontle-virtual-pedal at %s\n", qPrintable(options.pedalProgram));
        return 2;
    }
    // The return value of run becomes the process exit code.
    return Soak(options).run();
}
