// brontle-cli: the Brontle MK3 editor's pedal work on the command line, on
// the same core as the windows.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "Commands.h"
#include "Terminal.h"
#include "pedal/VirtualBackend.h"
#include "protocol/PeriodicRead.h"
#include "settings/FunctionsUnit.h"
#include "usb/DeviceBackends.h"

namespace {

// One row of the command table. The name is matched exactly against the first word after the
// program's options. The synopsis appears in both helps, the description only in the command's
// help, and the options are added to the second parser for this command alone.
struct CommandEntry {
    const char* name;
    const char* synopsis;
    const char* description;
    QList<QCommandLineOption> options;
};

// A function-local static, built on the first call and shared by findCommand, programHelp and
// commandHelp. Its order is the order of the Commands list in the program help.
const QList<CommandEntry>& commandEntries()
{
    static const QList<CommandEntry> entries = {
        {"list", "list", "List the adapters found: backend, serial number, description.", {}},
        {"info", "info",
         "Show the pedal's firmware, algorithm, effect, bypass, instrument, MIDI channel, footswitch mode, tuning "
         "and the twenty parameter values.",
         {}},
        {"get", "get [NAME]",
         "Show one parameter (or all) as hex and as percent of its range. NAME is matched without regard to case; "
         "blanks, dashes and underscores are alike (noise-gate-threshold).",
         {}},
        {"set", "set NAME VALUE",
         "Write one parameter live. VALUE is 0x followed by up to eight hex digits, or NN% of the parameter's "
         "range; values outside the range are refused.",
         {}},
        {"store", "store", "Save Parameters: the pedal stores the current values (asks \"Save Parameters to pedal?\").", {}},
        {"preset", "preset save|load FILE",
         "Save the pedal's twenty values to a preset file, or load one and write every value to the pedal. A file "
         "that is not a whole preset is refused before anything is sent.",
         {}},
        {"upload", "upload algorithm NNNN|FILE | upload tuning",
         "Upload a built-in algorithm image by number (0015) or a checked image file; or the tuning data.", {}},
        {"upgrade", "upgrade [--firmware N | --file FILE]",
         "The whole firmware upgrade with verify (firmware 14 unless told). From firmware 9 on the pedal is sent "
         "into its bootloader (hold SHIFT); a pedal left in its bootloader is upgraded as it is.",
         {{"firmware", "Write the built-in firmware N.", "N"},
          {"file", "Write the firmware image FILE (its version record names firmware 14).", "FILE"}}},
        {"erase-settings", "erase-settings [--check]",
         "Erase Settings: wipe the pedal's settings memory (asks first), then with --check read it back and say "
         "whether it is empty.",
         {{"check", "Read the memory back after the erase and check that it is empty."}}},
        {"eeprom", "eeprom read|erase [--address 50|51]",
         "The EEPROM service commands: read the settings memory (a hex dump) or erase it (asks first).",
         {{"address", "The EEPROM's I2C address, 50 (default) or 51.", "ADDR"}}},
    };
    return entries;
}

// Exact, case-sensitive comparison with each table name. Any other word gives nullptr, which every
// caller in main turns into a usage error.
const CommandEntry* findCommand(const QString& name)
{
    for (const CommandEntry& entry : commandEntries())
        if (name == QLatin1String(entry.name)) return &entry;
    return nullptr;
}

// Returns a new list on each call, so both parsers in main add the same program options. That is
// what lets them stand before or after the command.
QList<QCommandLineOption> globalOptions()
{
    return {
        {"port", "Link the serial port PATH (a pseudo-terminal will do).", "PATH"},
        {"virtual-pedal", "Link the built-in virtual pedal."},
        {"json", "Print one JSON object on stdout."},
        {{"y", "yes"}, "Answer every question with yes."},
        {{"q", "quiet"}, "Print nothing but results and errors."},
        {"verbose", "One line per step on stderr."},
    };
}

// Only the Commands lines are taken from the table. The Options block is fixed text that has to be
// kept in step with globalOptions by hand.
QString programHelp()
{
    QString text = QStringLiteral(
        "Usage: brontle-cli [--port PATH | --virtual-pedal] [--json] [--yes] [--quiet|--verbose] COMMAND [ARGS]\n\n"
        "Command-line tool for the Brontle MK3 octave-down pedal.\n\n"
        "Commands:\n");
    for (const CommandEntry& entry : commandEntries())
        text += QStringLiteral("  %1\n").arg(QLatin1String(entry.synopsis));
    text += QStringLiteral(
        "\nOptions:\n"
        "  --port PATH       Link the serial port PATH (a pseudo-terminal will do).\n"
        "  --virtual-pedal   Link the built-in virtual pedal.\n"
        "  --json            Print one JSON object on stdout.\n"
        "  -y, --yes         Answer every question with yes.\n"
        "  -q, --quiet       Print nothing but results and errors.\n"
        "  --verbose         One line per step on stderr.\n"
        "  -h, --help        This help; COMMAND --help for a command's.\n"
        "  --version         The program's version.\n\n"
        "Without --port or --virtual-pedal the first adapter found is linked.\n"
        "Exit codes: 0 done, 1 the pedal, the link or a file failed, 2 usage.\n");
    return text;
}

// Each option line pads its names to 22 columns, left-aligned, before the description. For
// upgrade, "--firmware N" is padded to 22 characters and then followed by "Write the built-in
// firmware N.".
QString commandHelp(const CommandEntry& entry)
{
    QString text = QStringLiteral("Usage: brontle-cli [options] %1\n\n%2\n")
                       .arg(QLatin1String(entry.synopsis), QLatin1String(entry.description));
    if (!entry.options.isEmpty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const QCommandLineOption& o : entry.options) {
            QString names = "--" + o.names().join(", --");
            if (!o.valueName().isEmpty()) names += ' ' + o.valueName();
            text += QStringLiteral("  %1 %2\n").arg(names, -22).arg(o.description());
        }
    }
    text += QStringLiteral("\nThe program's options (brontle-cli --help) may stand before or after the command.\n");
    return text;
}

// Writes the reason and a hint to stderr and returns ExitUsage, so main can end with `return
// usage(...)` wherever it finds a usage problem.
int usage(const QString& text)
{
    PrintError("brontle-cli: " + text);
    PrintError(QStringLiteral("Try 'brontle-cli --help'."));
    return ExitUsage;
}

// Whether the arguments fit the command; the reason when they do not.
QString argumentProblem(const QString& command, const QStringList& args, const QCommandLineParser& parser)
{
    // Checks the positional count against low..high, where a high of -1 means no upper limit. The
    // first surplus word is named: args {"save","a","b"} with high 2 gives "unexpected argument
    // 'b'".
    auto count = [&](int low, int high) -> QString {
        if (args.size() < low) return QStringLiteral("%1: missing arguments").arg(command);
        if (high >= 0 && args.size() > high)
            return QStringLiteral("%1: unexpected argument '%2'").arg(command, args.value(high));
        return {};
    };
    // These commands take no positional words at all. Upgrade's two options are also checked here,
    // because only one image can be written.
    if (command == "list" || command == "info" || command == "store" || command == "upgrade" ||
        command == "erase-settings") {
        if (QString p = count(0, 0); !p.isEmpty()) return p;
        if (command == "upgrade" && parser.isSet("firmware") && parser.isSet("file"))
            return QStringLiteral("upgrade: --firmware and --file exclude each other");
        return {};
    }
    // Any number of words passes, none included.
    if (command == "get") return {};
    // At least a name and a value. There is no upper limit, since names such as "Noise Gate
    // Threshold" arrive as several words.
    if (command == "set") return count(2, -1);
    if (command == "preset") {
        // args.value(0) is empty when no words were given, so a bare "preset" gets "say save or
        // load" rather than "missing arguments".
        if (args.value(0) != "save" && args.value(0) != "load") return QStringLiteral("preset: say save or load");
        return count(2, 2);
    }
    if (command == "upload") {
        // The algorithm subcommand needs exactly one word after it (the number or the file); the
        // tuning subcommand takes none.
        if (args.value(0) == "algorithm") return count(2, 2);
        if (args.value(0) == "tuning") return count(1, 1);
        return QStringLiteral("upload: say algorithm or tuning");
    }
    if (command == "eeprom") {
        if (args.value(0) != "read" && args.value(0) != "erase") return QStringLiteral("eeprom: say read or erase");
        // The address is compared as literal text, so "0x50" or "050" is refused.
        if (parser.isSet("address") && parser.value("address") != "50" && parser.value("address") != "51")
            return QStringLiteral("eeprom: --address is 50 or 51, not '%1'").arg(parser.value("address"));
        return count(1, 1);
    }
    // Reached only by a table name that has no case above; main has already refused names that are
    // not in the table.
    return QStringLiteral("unknown command '%1'").arg(command);
}

}  // namespace

// Order of work: the first parse up to the command, version and help, the command's own parse, the
// argument checks, merging the flags from both sides, installing the backends and the read timer,
// and finally the session, which runs the command.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("brontle-cli");
    QCoreApplication::setApplicationVersion(GetAppVersion());

    // The program's options, up to the command.
    QCommandLineParser top;
    // Parsing stops at the first positional word. The command and everything after it, including
    // command options such as --firmware, land in rest instead of failing as unknown options here.
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    top.addOptions(globalOptions());
    top.addOption({{"h", "help"}, "Help."});
    top.addOption({"version", "Version."});
    top.addPositionalArgument("command", "The command.");
    // Fails on an option this parser does not know when it stands before the command, e.g.
    // "--firmware 9 upgrade".
    if (!top.parse(app.arguments())) return usage(top.errorText());
    const QStringList rest = top.positionalArguments();
    if (top.isSet("version")) {
        PrintLine("brontle-cli " + GetAppVersion());
        return ExitDone;
    }
    // With no command and no --help, the program help goes to stderr with the usage code. With
    // --help, or the single word help, it goes to stdout as success. --help before a command also
    // shows the program help, not the command's.
    if (top.isSet("help") || rest.isEmpty() || (rest.value(0) == "help" && rest.size() == 1)) {
        if (rest.isEmpty() && !top.isSet("help")) {
            std::fputs(qPrintable(programHelp()), stderr);
            return ExitUsage;
        }
        std::fputs(qPrintable(programHelp()), stdout);
        return ExitDone;
    }
    QString command = rest.value(0);
    QStringList commandArgs = rest.mid(1);
    // "help NAME" prints that command's help; any words after NAME are ignored.
    if (command == "help") {
        const CommandEntry* entry = findCommand(commandArgs.value(0));
        if (!entry) return usage(QStringLiteral("no command '%1'").arg(commandArgs.value(0)));
        std::fputs(qPrintable(commandHelp(*entry)), stdout);
        return ExitDone;
    }
    const CommandEntry* entry = findCommand(command);
    // Unknown names stop here, before any backend is installed or the pedal is touched.
    if (!entry) return usage(QStringLiteral("unknown command '%1'").arg(command));

    // The command's own options; the program's may follow the command too.
    QCommandLineParser sub;
    // The second parser knows the program options again, so they may follow the command. Its only
    // other options are this command's own, so "--check" after upgrade is an unknown option.
    sub.addOptions(globalOptions());
    sub.addOptions(entry->options);
    sub.addOption({{"h", "help"}, "Help."});
    // Parameter values and names may start with a dash ("-1 Oct").
    QStringList subArgs{QStringLiteral("brontle-cli")};
    for (const QString& a : commandArgs) subArgs << a;
    // A parameter word starting with a dash would fail as an unknown option. So for get and set,
    // only our own option spellings go to the parser and every other word is kept, in order, as a
    // parameter word. section('=') lets "--port=PATH" count as an option. "set -1 Oct 50% --yes"
    // gives the words {"-1","Oct","50%"}.
    if (command == "get" || command == "set") {
        // Words that are no option of ours are parameter words ("-1-oct").
        QStringList kept{subArgs.first()};
        QStringList words;
        for (const QString& a : commandArgs) {
            const QString bare = a.section('=', 0, 0);
            const bool option = bare == "--json" || bare == "--yes" || bare == "-y" || bare == "--quiet" ||
                                bare == "-q" || bare == "--verbose" || bare == "--help" || bare == "-h" ||
                                bare == "--virtual-pedal" || bare == "--port";
            (option ? kept : words) << a;
        }
        // --port takes the word after it.
        for (int i = 1; i < kept.size(); ++i)
            if (kept[i] == "--port" && !words.isEmpty()) kept.insert(++i, words.takeFirst());
        // kept now holds the program name, the option words and, after a bare --port, the first
        // collected word moved in as its value. Whatever remains in words is the command's
        // arguments.
        subArgs = kept;
        // The command's arguments become the collected words; the parser saw no positional words
        // here.
        if (!sub.parse(subArgs)) return usage(sub.errorText());
        commandArgs = words;
    } else {
        if (!sub.parse(subArgs)) return usage(sub.errorText());
        // For other commands the parser's positional words are the arguments, with the options
        // taken out.
        commandArgs = sub.positionalArguments();
    }
    // Command help comes before the argument checks, so "set --help" works without a name and a
    // value.
    if (sub.isSet("help")) {
        std::fputs(qPrintable(commandHelp(*entry)), stdout);
        return ExitDone;
    }
    // All argument checks finish before the link is set up, so a wrong argument never reaches the
    // pedal.
    if (const QString problem = argumentProblem(command, commandArgs, sub); !problem.isEmpty()) return usage(problem);

    // Each flag counts when it is given on either side of the command.
    CliOptions options;
    options.json = top.isSet("json") || sub.isSet("json");
    options.yes = top.isSet("yes") || sub.isSet("yes");
    options.quiet = top.isSet("quiet") || sub.isSet("quiet");
    options.verbose = top.isSet("verbose") || sub.isSet("verbose");
    DeviceChoice device;
    // A --port after the command takes precedence over one before it.
    device.port = sub.isSet("port") ? sub.value("port") : top.value("port");
    device.virtualPedal = top.isSet("virtual-pedal") || sub.isSet("virtual-pedal");
    // These checks run after merging, so "--quiet upgrade --verbose" is refused as well.
    if (options.quiet && options.verbose) return usage(QStringLiteral("--quiet and --verbose exclude each other"));
    if (!device.port.isEmpty() && device.virtualPedal)
        return usage(QStringLiteral("--port and --virtual-pedal exclude each other"));

    pedal::UseVirtualPedal();
    DeviceOptions deviceOptions;
    deviceOptions.virtualPedal = device.virtualPedal;
    // An explicit port is the only port offered; otherwise the ports list stays empty.
    if (!device.port.isEmpty()) deviceOptions.ports << device.port;
    InstallDeviceBackends(deviceOptions);

    // The timer lives on main's stack for the session's whole run. Once started it calls
    // PeriodicRead every 50 ms. It is handed over here but not started here.
    QTimer periodicRead;
    periodicRead.setInterval(50);
    QObject::connect(&periodicRead, &QTimer::timeout, &PeriodicRead);
    SetPeriodicReadTimer(&periodicRead);

    // flags collects the first name of each command option that was given (e.g. "firmware",
    // "check"). optionValue keeps the value of a valued option; when several are set, the last in
    // table order wins.
    QStringList flags;
    QString optionValue;
    for (const QCommandLineOption& o : entry->options)
        if (sub.isSet(o)) {
            flags << o.names().first();
            if (!o.valueName().isEmpty()) optionValue = sub.value(o);
        }
    // The exit code of the command is the exit code of the process.
    CliSession session(options, device);
    return session.run(command, commandArgs, flags, optionValue);
}
