/*
 * Terminal I/O for the command line. Messages, prompts and the progress bar go to stderr; only
 * PrintLine writes to stdout. CliDialogs answers questions from a preset callback, then the --yes
 * option, then a prompt when one is possible. Otherwise it answers no and keeps the first such
 * question in unanswered. Progress redraws one bar line only when stderr is a terminal and quiet
 * is off.
 */
#include "Terminal.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

bool OnTerminal()
{
    // A prompt is written to stderr and its answer is read from stdin, so both must be terminals.
    return isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
}

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO);
}

void PrintError(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

void PrintLine(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

namespace {

QString oneLine(QString text)
{
    // Turns CRLF and lone CR into LF, so callers can split or flatten on '\n' alone.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
}

}  // namespace

void CliDialogs::message(const QString& text)
{
    messages << text;
    if (options.verbose) PrintError(QStringLiteral("brontle-cli: note: ") + oneLine(text).replace('\n', ' '));
}

bool CliDialogs::question(const QString& text, platform::DefaultAnswer defaultAnswer)
{
    // The preset can return nullopt to decline, and the question then goes on to --yes and the
    // prompt.
    if (preset)
        if (const std::optional<bool> answer = preset(text)) return *answer;
    if (options.yes) {
        if (options.verbose) PrintError(oneLine(text) + QStringLiteral(" [--yes] yes"));
        return true;
    }
    if (!OnTerminal()) {
        if (unanswered.isEmpty()) unanswered = oneLine(text).section('\n', 0, 0);
        return false;
    }
    const bool yesByDefault = defaultAnswer == platform::DefaultAnswer::Yes;
    std::fprintf(stderr, "%s %s ", qPrintable(oneLine(text)), yesByDefault ? "[Y/n]" : "[y/N]");
    std::fflush(stderr);
    std::string answer;
    // End of input counts as no. Any reply other than y or yes also counts as no.
    if (!std::getline(std::cin, answer)) return false;
    const QString a = QString::fromLocal8Bit(answer.c_str()).trimmed().toLower();
    if (a.isEmpty()) return yesByDefault;
    return a == "y" || a == "yes";
}

Progress::Progress(const CliOptions& options, const QString& what, qint64 totalBytes)
    : options(options), what(what), totalBytes(totalBytes), bar(StderrIsTerminal() && !options.quiet)
{
    clock.start();
}

void Progress::update(const QString& step, int done, int total, qint64 bytes)
{
    // A step line names the phase once ("Writing", not every frame's count).
    QString phase = step;
    // Drops trailing digits, blanks and slashes, so "Writing 3/10" and "Writing 4/10" share the
    // phase "Writing".
    phase.remove(QRegularExpression(QStringLiteral("[0-9 /]+$")));
    if (options.verbose && !bar && phase != lastStep) PrintError(what + ": " + step);
    // A newline first moves off the drawn bar line, so the phase line does not overwrite it.
    if (options.verbose && bar && phase != lastStep && drawn) {
        std::fprintf(stderr, "\n");
        PrintError(what + ": " + step);
    }
    lastStep = phase;
    if (!bar || total <= 0) return;
    const qint64 now = clock.elapsed();
    // Redraws at most every 100 ms, but the final frame with done reaching total is always drawn.
    if (done < total && now - lastDrawMs < 100) return;
    lastDrawMs = now;
    const int percent = int(qint64(done) * 100 / total);
    const double seconds = qMax<qint64>(now, 1) / 1000.0;
    const double rate = double(bytes) / seconds;
    QString left = QStringLiteral("--:--");
    if (rate > 0 && totalBytes > 0) {
        // Example: 50000 of 200000 bytes after 2 s is 25000 B/s, so 6 s remain, shown as "0:06"
        // beside "25.0 kB/s".
        const qint64 rest = qint64((double(totalBytes) - double(bytes)) / rate);
        left = QStringLiteral("%1:%2").arg(rest / 60).arg(rest % 60, 2, 10, QChar('0'));
    }
    constexpr int Width = 30;
    const int filled = percent * Width / 100;
    // \r returns to the start of the line and \x1b[K clears whatever an earlier, longer line left
    // behind.
    const QString line = QStringLiteral("\r%1 [%2%3] %4% %5 kB/s %6 left  %7\x1b[K")
                             .arg(what, QString(filled, '#'), QString(Width - filled, ' '))
                             .arg(percent, 3)
                             .arg(rate / 1000.0, 0, 'f', 1)
                             .arg(left, step);
    std::fprintf(stderr, "%s", qPrintable(line));
    std::fflush(stderr);
    drawn = true;
}

void Progress::finish()
{
    if (drawn) std::fprintf(stderr, "\n");
    drawn = false;
}
