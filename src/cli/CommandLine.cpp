/*
 * Turns the program's argument list into a CommandLine and supplies the manual text it follows.
 * parseCommandLine settles help, --version, a missing or unknown command and help requests by
 * itself, then builds a Parser. The Parser registers every subcommand and option with CLI11 and
 * routes each value through a check that stores it in the CommandLine or throws UsageError. After
 * CLI11 has parsed, parseCommandLine checks what no single option can: required output files and
 * flight ids, the take-off arguments, and options that only fit a KMZ file. helpText returns the
 * manual, whose layout CommandHelp reads to cut out one command's help.
 */
#include "CommandLine.h"

#include "AnalysisCommands.h"
#include "ChannelNames.h"
#include "data/Calibration.h"
#include "FlightOutput.h"
#include "LibraryCommands.h"
#include "data/FlightRecord.h"
#include "library/ClubAdmin.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>

namespace vantrel::cli {

namespace {

// Every usage error leaves through here as a UsageError. [[noreturn]] lets value-returning checks
// such as parseOnOff end with a call to it and no return statement.
[[noreturn]] void usage(const QString& message)
{
    throw UsageError(message.toStdString());
}

// No sign, no blanks, no base: what toInt() would take besides digits.
bool digitsOnly(const QString& text)
{
    // The isEmpty test is needed because std::all_of is true for an empty range, so "" would
    // otherwise count as all digits.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// A decimal number from 0 to `largest`, digits only.
int parseNumber(const QString& option, const QString& text, int largest)
{
    // All three tests must pass. "042" gives 42; "-1" and "+5" fail digitsOnly; "99999999999" is
    // all digits but overflows int, so toInt reports failure; "256" with largest 255 passes both
    // yet exceeds the limit. No lower bound is tested because digits alone cannot make a negative
    // number.
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!digitsOnly(text) || !ok || number > largest)
        usage(QString("%1: '%2' is not a number from 0 to %3").arg(option, text).arg(largest));
    return number;
}

// The comparison ignores case, so "ON", "on" and "Off" are all taken. Anything else, the empty
// value included, is a usage error.
bool parseOnOff(const QString& option, const QString& text)
{
    if (text.compare("on", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare("off", Qt::CaseInsensitive) == 0)
        return false;
    usage(QString("%1: '%2' is neither on nor off").arg(option, text));
}

// An empty value can reach the option checks because parse turns "--port=" into "--port" and "".
// This check turns it into a message naming the option and what is empty, instead of storing it.
QString nonEmpty(const QString& option, const QString& what, const QString& text)
{
    if (text.isEmpty())
        usage(QString("%1: the %2 is empty").arg(option, what));
    return text;
}

// The commands and their options as CLI11 sees them. Each value goes through
// the parse functions above, which throw UsageError with the option's name,
// so the messages stay ours; CLI11 does the syntax: subcommands, "--name
// value" and "--name=value", flags, repeated options (the last one counts).
class Parser {
public:
    // Calling set_help_flag() with no name removes CLI11's own help flag, since parseCommandLine
    // answers --help and -h before any parsing. The TakeLast policy is set on option_defaults
    // before anything is added, so the options added afterwards take it up. The add functions then
    // register the commands in the order commandNames later lists them.
    explicit Parser(CommandLine& line) : line_(line)
    {
        app_.set_help_flag();
        app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        addConfig();
        addWriteConfig();
        addDownload();
        addLibraryCommands();
        addAnalysisCommands();
        addPorts();
        addClub();
    }

    // An empty filter makes get_subcommands return every registered top-level subcommand, parsed
    // or not, in registration order. That order is config, write-config, download, flights,
    // export, dump, import, note, delete, takeoff, report, map, check, stats, phases, compare,
    // calibration, calibrate, ports, club. The children of club are not listed.
    QStringList commandNames() const
    {
        QStringList names;
        for (const CLI::App* command : app_.get_subcommands({}))
            names << QString::fromStdString(command->get_name());
        return names;
    }

    // CLI11's vector overload of parse consumes its argument from the back. The list is therefore
    // pushed in reverse, so the command name, first in `arguments`, is taken first.
    void parse(const QStringList& arguments)
    {
        // CLI11 takes "--port=" for a missing value; as "--port" "" the
        // empty value reaches the option's check, which names it.
        std::vector<std::string> reversed;
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
            // Only an argument that starts with "--", ends in '=' and has no other '=' is split.
            // "--port=" becomes "--port" followed by "" in forward order; the empty string is
            // pushed first because the vector runs backwards. "--note=a=" and "-o=" pass
            // unchanged.
            if (it->startsWith("--") && it->endsWith('=') && it->count('=') == 1) {
                reversed.emplace_back();
                reversed.push_back(it->chopped(1).toStdString());
            } else {
                reversed.push_back(it->toStdString());
            }
        }
        // Any CLI11 parse failure, such as an unknown option, a missing value or two options that
        // exclude each other, leaves as a UsageError with the text messageFor builds.
        try {
            app_.parse(reversed);
        } catch (const CLI::ParseError& error) {
            usage(messageFor(error));
        }
    }

private:
    // Registers a subcommand under `parent`, or at the top when it is null, without CLI11's help
    // flag. Its parse_complete_callback stores `command` once that subcommand's arguments are
    // parsed, so line_.command tells which one ran. The club group itself is added without this
    // helper and so stores nothing.
    CLI::App* command(const char* name, Command command, CLI::App* parent = nullptr)
    {
        CLI::App* sub = (parent ? parent : &app_)->add_subcommand(name);
        sub->set_help_flag();
        sub->parse_complete_callback([this, command] { line_.command = command; });
        return sub;
    }

    // An option taking one value, handed to `take` with the option's name
    // as it was typed.
    static CLI::Option* option(CLI::App* sub, const char* names,
                               std::function<void(const QString& option, const QString& value)> take)
    {
        // `take` runs inside each(), once for every value CLI11 hands over, with the option's
        // CLI11 name and the raw value. A check that throws ends the parse. The lambda keeps the
        // raw Option pointer, which the subcommand owns for as long as app_ lives.
        CLI::Option* added = sub->add_option(names);
        added->each([added, take](const std::string& value) {
            take(QString::fromStdString(added->get_name()), QString::fromStdString(value));
        });
        return added;
    }

    // addPort, addLibrary and addOutput store a name or path only after nonEmpty has refused "".
    // An empty value can arrive either as --port "" or, through parse, as --port=.
    void addPort(CLI::App* sub)
    {
        option(sub, "--port", [this](const QString& name, const QString& value) {
            line_.port = nonEmpty(name, "port name", value);
        });
    }

    CLI::Option* addLibrary(CLI::App* sub)
    {
        // Returns the Option so that another option can exclude it, as download's --no-library
        // does.
        return option(sub, "--library", [this](const QString& name, const QString& value) {
            line_.library = nonEmpty(name, "file name", value);
        });
    }

    void addOutput(CLI::App* sub)
    {
        option(sub, "-o,--output", [this](const QString& name, const QString& value) {
            line_.output.file = nonEmpty(name, "file name", value);
        });
    }

    void addFormat(CLI::App* sub)
    {
        // The result is stored before it is tested. An unknown name such as "pdf" leaves the
        // format empty and raises the usage error listing the five formats.
        option(sub, "--format", [this](const QString& name, const QString& value) {
            line_.output.format = exportFormatNamed(value);
            if (!line_.output.format)
                usage(QString("%1: '%2' is none of csv, gpx, kml, igc and kmz").arg(name, value));
        });
    }

    void addRange(CLI::App* sub)
    {
        // The lambdas capture a reference to line_.output, which belongs to the caller's
        // CommandLine and outlives the Parser. Each bound is checked alone against 0 to Capacity -
        // 1. Whether --from lies after --to is checked by parseCommandLine once both are known.
        OutputOptions& output = line_.output;
        option(sub, "--from", [&output](const QString& name, const QString& value) {
            output.from = parseNumber(name, value, RecordStore::Capacity - 1);
        });
        option(sub, "--to", [&output](const QString& name, const QString& value) {
            output.to = parseNumber(name, value, RecordStore::Capacity - 1);
        });
    }

    void addFlightId(CLI::App* sub)
    {
        // ID is a positional, so no option name is passed on; parseFlightId does the checking.
        option(sub, "ID", [this](const QString&, const QString& value) { line_.flightId = parseFlightId(value); });
    }

    void addConfig()
    {
        addPort(command("config", Command::Config));
    }

    void addWriteConfig()
    {
        CLI::App* sub = command("write-config", Command::WriteConfig);
        WriteOptions& write = line_.write;
        // One flag with its negation, so the last of them counts.
        CLI::Option* baud4800 = sub->add_flag("--4800,!--no-4800", telemetry4800_)->disable_flag_override();
        // The callback runs once write-config is parsed. It copies the flag into
        // write.telemetry4800 only when one of the two flags was given at all, so leaving both out
        // keeps the value the CommandLine started with.
        sub->callback([this, &write, baud4800] {
            if (baud4800->count() > 0)
                write.telemetry4800 = telemetry4800_;
        });
        addPort(sub);
        // On write-config, --record is a channel list read by parseChannelList. takeoff has a
        // --record of its own that is a record number; each is registered on its own subcommand.
        option(sub, "--record", [&write](const QString& name, const QString& value) {
            write.record = parseChannelList(name, value);
        });
        option(sub, "--telemetry", [&write](const QString& name, const QString& value) {
            write.telemetry = parseChannelList(name, value);
        });
        option(sub, "--interval", [&write](const QString&, const QString& value) {
            write.intervalItem = parseInterval(value);
        });
        option(sub, "--serial", [&write](const QString& name, const QString& value) {
            // The limit of 255 keeps the cast to std::uint8_t lossless. The same holds for
            // --offset below, which here is the logger's ADC3 offset, not the --offset of compare
            // or calibrate.
            write.serialNumber = static_cast<std::uint8_t>(parseNumber(name, value, 255));
        });
        option(sub, "--offset", [&write](const QString& name, const QString& value) {
            write.adc3Offset = static_cast<std::uint8_t>(parseNumber(name, value, 255));
        });
        option(sub, "--telemetry-link", [&write](const QString& name, const QString& value) {
            write.telemetryLink = parseOnOff(name, value);
        });
    }

    void addDownload()
    {
        CLI::App* sub = command("download", Command::Download);
        addPort(sub);
        addOutput(sub);
        addFormat(sub);
        addRange(sub);
        CLI::Option* library = addLibrary(sub);
        // --no-library is a plain bool flag that excludes --library. Giving both is a CLI11 error
        // whose text messageFor passes on unchanged.
        sub->add_flag("--no-library", line_.noLibrary)->disable_flag_override()->excludes(library);
    }

    // takeoff, report and map are registered in between the library commands here. Their place in
    // commandNames, and so in the command lists of error messages, follows this order.
    void addLibraryCommands()
    {
        CLI::App* flights = command("flights", Command::Flights);
        addLibrary(flights);
        flights->add_flag("--json", line_.json)->disable_flag_override();
        option(flights, "--sort", [this](const QString& name, const QString& value) {
            // An unknown key is refused with every key that flightKeys() returns listed in the
            // message.
            if (!flightKeys().contains(value))
                usage(QString("%1: '%2' is none of %3").arg(name, value, flightKeys().join(", ")));
            line_.sortKey = value;
        });
        flights->add_flag("--reverse", line_.reverse)->disable_flag_override();

        CLI::App* exportFlight = command("export", Command::Export);
        addFlightId(exportFlight);
        addOutput(exportFlight);
        addFormat(exportFlight);
        addRange(exportFlight);
        addLibrary(exportFlight);

        CLI::App* dump = command("dump", Command::Dump);
        addFlightId(dump);
        addOutput(dump);
        addLibrary(dump);

        // FILE is bound to a std::vector<std::string> and converted only when import's callback
        // runs, which appends each path to line_.dumpFiles. An empty list is refused later by
        // parseCommandLine.
        CLI::App* import = command("import", Command::Import);
        import->add_option("FILE", dumpFiles_);
        import->callback([this] {
            for (const std::string& file : dumpFiles_)
                line_.dumpFiles << QString::fromStdString(file);
        });
        addLibrary(import);

        CLI::App* note = command("note", Command::Note);
        addFlightId(note);
        // The text is stored as given, "" included. An empty note is therefore a value, and
        // parseCommandLine can tell it apart from a missing TEXT by has_value.
        option(note, "TEXT", [this](const QString&, const QString& value) { line_.note = value; });
        addLibrary(note);

        CLI::App* remove = command("delete", Command::Delete);
        addFlightId(remove);
        addLibrary(remove);

        // export gets the KMZ track options and the window options here. parseCommandLine later
        // refuses them unless the export writes KMZ.
        addTrackOptions(exportFlight);
        addWindows(exportFlight);
        addTakeoff();
        CLI::App* report = command("report", Command::Report);
        addFlightId(report);
        addOutput(report);
        addRange(report);
        addLibrary(report);
        addWindows(report);
        addTiles(report);
        addMap();

        addLibrary(command("check", Command::Check));
    }

    void addMap()
    {
        CLI::App* map = command("map", Command::Map);
        addFlightId(map);
        addOutput(map);
        addRange(map);
        addLibrary(map);
        addTiles(map);
        TrackArguments& track = line_.track;
        option(map, "--size", [&track](const QString& name, const QString& value) {
            track.mapSize = parseMapSize(name, value);
        });
    }

    void addTiles(CLI::App* sub)
    {
        TrackArguments& track = line_.track;
        // --mbtiles excludes --tiles, so a map source is either a tile template or an MBTiles
        // file. Giving both fails in CLI11 and reaches the user through messageFor.
        CLI::Option* tiles = option(sub, "--tiles", [&track](const QString& name, const QString& value) {
            track.tiles = nonEmpty(name, "tile source", value);
        });
        option(sub, "--mbtiles", [&track](const QString& name, const QString& value) {
            track.mbtiles = nonEmpty(name, "file name", value);
        })->excludes(tiles);
    }

    // KMZ colours and the pilot's details of export.
    void addTrackOptions(CLI::App* sub)
    {
        TrackArguments& track = line_.track;
        option(sub, "--color-by", [&track](const QString& name, const QString& value) {
            track.colourBy = parseTrackColour(name, value);
        });
        option(sub, "--bands", [&track](const QString& name, const QString& value) {
            bool ok = false;
            // track.bands is assigned before the tests, which then dereference it. "0" fails the
            // lower bound, "+3" fails digitsOnly, and a count above MostColourBands is refused
            // with that limit in the message.
            track.bands = value.toInt(&ok);
            if (!digitsOnly(value) || !ok || *track.bands < 1 || *track.bands > MostColourBands)
                usage(QString("%1: '%2' is not a number from 1 to %3").arg(name, value).arg(MostColourBands));
        });
        option(sub, "--altitude-mode", [&track](const QString& name, const QString& value) {
            // Only the exact lower-case words are taken here, unlike --telemetry-link, so
            // "Absolute" is refused. "relative" maps to KmlAltitudeMode::RelativeToGround.
            if (value == "absolute")
                track.altitudeMode = KmlAltitudeMode::Absolute;
            else if (value == "relative")
                track.altitudeMode = KmlAltitudeMode::RelativeToGround;
            else
                usage(QString("%1: '%2' is neither absolute nor relative").arg(name, value));
        });
        // These three take any text, and "" is stored as given.
        option(sub, "--pilot", [&track](const QString&, const QString& value) { track.pilot = value; });
        option(sub, "--glider-type", [&track](const QString&, const QString& value) { track.gliderType = value; });
        option(sub, "--glider-id", [&track](const QString&, const QString& value) { track.gliderId = value; });
    }

    void addClub()
    {
        // club is added straight to app_ without command(), so it stores no Command. Each child
        // made by clubCommand stores its own and carries its own --server option.
        CLI::App* club = app_.add_subcommand("club");
        club->set_help_flag();
        const auto clubCommand = [this, club](const char* name, Command which) {
            CLI::App* sub = command(name, which, club);
            option(sub, "--server", [this](const QString& option, const QString& value) {
                line_.server = nonEmpty(option, "connection URI", value);
            });
            return sub;
        };
        clubCommand("setup", Command::ClubSetup);
        // NAME goes through isPilotName before it is stored, so a name that fails never reaches
        // line_.pilot.
        option(clubCommand("add-pilot", Command::ClubAddPilot), "NAME", [this](const QString&, const QString& value) {
            if (!isPilotName(value))
                usage(QString("'%1' is no pilot's name: lower-case letters, digits and _, not starting with a digit, "
                              "pg_ or vantrel, at most 63 characters")
                          .arg(value));
            line_.pilot = value;
        });
        addLibrary(clubCommand("push", Command::ClubPush));
        addLibrary(clubCommand("pull", Command::ClubPull));
        CLI::App* status = clubCommand("status", Command::ClubStatus);
        addLibrary(status);
        // status is the only club command with --json.
        status->add_flag("--json", line_.json)->disable_flag_override();
    }

    void addTakeoff()
    {
        CLI::App* takeoff = command("takeoff", Command::Takeoff);
        TrackArguments& track = line_.track;
        addFlightId(takeoff);
        // TIME goes through parseUtcTime into track.clockUtc. Here --record is the record TIME
        // belongs to and --takeoff-record the take-off's; both are limited to 0 to Capacity - 1.
        // How they combine is checked after parsing.
        option(takeoff, "TIME", [&track](const QString& name, const QString& value) {
            track.clockUtc = parseUtcTime(name, value);
        });
        option(takeoff, "--record", [&track](const QString& name, const QString& value) {
            track.clockRecord = parseNumber(name, value, RecordStore::Capacity - 1);
        });
        option(takeoff, "--takeoff-record", [&track](const QString& name, const QString& value) {
            track.takeoffRecord = parseNumber(name, value, RecordStore::Capacity - 1);
        });
        takeoff->add_flag("--detected", track.takeoffDetected)->disable_flag_override();
        addLibrary(takeoff);
    }

    void addWindows(CLI::App* sub)
    {
        AnalysisOptions& analysis = line_.analysis;
        option(sub, "--vario-window", [&analysis](const QString& name, const QString& value) {
            analysis.varioWindowSeconds = parsePositive(name, value);
        });
        option(sub, "--glide-window", [&analysis](const QString& name, const QString& value) {
            analysis.glideWindowSeconds = parsePositive(name, value);
        });
    }

    void addAnalysisCommands()
    {
        AnalysisOptions& analysis = line_.analysis;
        CLI::App* stats = command("stats", Command::Stats);
        addFlightId(stats);
        addRange(stats);
        addLibrary(stats);
        addWindows(stats);
        stats->add_flag("--json", line_.json)->disable_flag_override();
        option(stats, "--histogram", [&analysis](const QString& name, const QString& value) {
            analysis.histogram = parseAnyChannel(name, value);
        });
        option(stats, "--bin", [&analysis](const QString& name, const QString& value) {
            analysis.binWidth = parsePositive(name, value);
        });

        CLI::App* phases = command("phases", Command::Phases);
        addFlightId(phases);
        addRange(phases);
        addLibrary(phases);
        addWindows(phases);
        phases->add_flag("--json", line_.json)->disable_flag_override();

        CLI::App* compare = command("compare", Command::Compare);
        // ID takes one value or more, and allow_extra_args lets the positional keep taking values.
        // "compare 12 15 17" thus runs the check three times and leaves flightIds holding 12, 15
        // and 17 in the order typed.
        option(compare, "ID", [&analysis](const QString&, const QString& value) {
            analysis.flightIds << parseFlightId(value);
        })->expected(1, -1)->allow_extra_args();
        addOutput(compare);
        addLibrary(compare);
        addWindows(compare);
        compare->add_flag("--json", line_.json)->disable_flag_override();
        option(compare, "--channel", [&analysis](const QString& name, const QString& value) {
            analysis.channel = parseAnyChannel(name, value);
        });
        option(compare, "--align", [&analysis](const QString& name, const QString& value) {
            analysis.alignment = parseAlignment(name, value);
        });
        // --offset is the older name of --shift.
        for (const char* name : {"--shift", "--offset"}) {
            option(compare, name, [&analysis](const QString& option, const QString& value) {
                analysis.offsets << parseFlightOffset(option, value);
            });
        }

        command("calibration", Command::Calibration)->add_flag("--json", line_.json)->disable_flag_override();

        CLI::App* calibrate = command("calibrate", Command::Calibrate);
        // CHANNEL goes through parseRecordChannel, whereas compare's --channel and stats'
        // --histogram use parseAnyChannel.
        option(calibrate, "CHANNEL", [&analysis](const QString& name, const QString& value) {
            analysis.calibrated = parseRecordChannel(name, value);
        });
        option(calibrate, "--name", [&analysis](const QString&, const QString& value) { analysis.name = value; });
        option(calibrate, "--unit", [&analysis](const QString&, const QString& value) { analysis.unit = value; });
        option(calibrate, "--gain", [&analysis](const QString& name, const QString& value) {
            analysis.gain = parseDecimal(name, value);
        });
        // This --offset belongs to calibrate and is parsed as a decimal. It is separate from
        // write-config's byte and from compare's other name for --shift.
        option(calibrate, "--offset", [&analysis](const QString& name, const QString& value) {
            analysis.offset = parseDecimal(name, value);
        });
        calibrate->add_flag("--reset", analysis.reset)->disable_flag_override();
    }

    void addPorts()
    {
        command("ports", Command::Ports)->add_flag("--json", line_.json)->disable_flag_override();
    }

    // CLI11's syntax errors in the words of the rest of the command line.
    QString messageFor(const CLI::ParseError& error) const
    {
        const QString text = QString::fromUtf8(error.what());
        // remaining(true) gathers what no command consumed, including leftovers inside
        // subcommands, so the first of them is the word the message names.
        const std::vector<std::string> extras = app_.remaining(true);
        // An option-like leftover (not a lone "-") after a parsed command gives "unknown option
        // '--foo' for export", cut at '=' so "--foo=3" is named "--foo". parsed.front() is the
        // top-level command, so under club the message names club. Any other leftover is reported
        // as an unexpected argument.
        if (dynamic_cast<const CLI::ExtrasError*>(&error) && !extras.empty()) {
            const QString first = QString::fromStdString(extras.front());
            const std::vector<CLI::App*> parsed = app_.get_subcommands();
            if (first.startsWith('-') && first != "-" && !parsed.empty())
                return QString("unknown option '%1' for %2")
                    .arg(first.section('=', 0, 0), QString::fromStdString(parsed.front()->get_name()));
            return QString("unexpected argument '%1'").arg(first);
        }
        if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
            // The option's name is the first word of CLI11's message with its colon removed. A
            // flag given a value, such as "--json=1", ends in "disallowed flag override" and
            // becomes "--json takes no value". Every other mismatch becomes "... needs a value".
            const QString option = text.section(' ', 0, 0).remove(':');
            if (text.endsWith("disallowed flag override")) // CLI11 names the flag without its dashes
                return QString("--%1 takes no value").arg(option);
            return QString("%1 needs a value").arg(option);
        }
        // Other CLI11 errors, such as two options that exclude each other, keep CLI11's wording.
        return text;
    }

    CLI::App app_{"vantrel-cli"};
    CommandLine& line_;
    bool telemetry4800_ = false;
    std::vector<std::string> dumpFiles_;
};

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    // helpAsked looks at every argument, so a --help or -h anywhere takes precedence over
    // everything else. Where it stands relative to the command decides which help is given.
    const bool helpAsked = arguments.contains("--help") || arguments.contains("-h");
    // With --help or -h and only options before any command, as in "--help" or "-h export", the
    // CommandLine comes back with nothing set, helpCommand and helpList included.
    if (helpAsked && (arguments.isEmpty() || arguments.first().startsWith('-')))
        return line;
    if (arguments.isEmpty())
        usage("no command given");
    // --version must stand alone, so "--version export" is a usage error naming export.
    if (arguments.first() == "--version") {
        if (arguments.size() > 1)
            usage(QString("unexpected argument '%1' after --version").arg(arguments[1]));
        line.command = Command::Version;
        return line;
    }
    // The Parser is built only now because the remaining steps need its command names. Its options
    // write into `line`.
    Parser parser(line);
    const QString commands = parser.commandNames().join(", ");
    const QString& name = arguments.first();
    // An option given before any command, such as "--port x config", is refused with the commands
    // listed.
    if (name.startsWith('-'))
        usage(QString("'%1' before a command (commands: %2)").arg(name, commands));
    // help is not a CLI11 subcommand. "help" alone sets helpList, and "help export" sets
    // helpCommand. A name commandNames does not list, such as "help push", is refused, because the
    // club children are not top-level names.
    if (name == "help") {
        if (arguments.size() > 2)
            usage(QString("help takes one command, not '%1'").arg(arguments.mid(1).join(' ')));
        line.helpCommand = arguments.value(1);
        line.helpList = line.helpCommand.isEmpty();
        if (!line.helpList && !parser.commandNames().contains(line.helpCommand))
            usage(QString("help: unknown command '%1' (commands: %2)").arg(line.helpCommand, commands));
        return line;
    }
    if (!parser.commandNames().contains(name))
        usage(QString("unknown command '%1' (commands: %2)").arg(name, commands));
    // "export 12 -o x --help" returns help for export without parsing the other arguments, so
    // invalid options next to --help raise no error.
    if (helpAsked) {
        line.helpCommand = name;
        return line;
    }
    parser.parse(arguments);
    // club registers no Command of its own. After "club" with no child, the command therefore
    // still compares below ClubSetup and is refused.
    if (name == "club" && line.command < Command::ClubSetup)
        usage("club needs one of setup, add-pilot, push, pull and status");

    // need() names the command as typed, so a club child's message begins with "club", as in "club
    // needs the pilot's name ...".
    const auto need = [&name](bool given, const QString& what) {
        if (!given)
            usage(QString("%1 needs %2").arg(name, what));
    };
    switch (line.command) {
    case Command::Download:
    case Command::Export:
        need(!line.output.file.isEmpty(), "the output file: -o FILE.csv");
        break;
    case Command::Dump:
        need(!line.output.file.isEmpty(), "the output file: -o FILE");
        break;
    case Command::Report:
        need(!line.output.file.isEmpty(), "the output file: -o FILE.pdf");
        break;
    case Command::Map:
        need(!line.output.file.isEmpty(), "the output file: -o FILE.png");
        break;
    // One of TIME, --takeoff-record and --detected must be given. --record only places TIME, so it
    // needs TIME. --takeoff-record and --detected contradict each other, since one sets the
    // take-off record and the other clears it.
    case Command::Takeoff: {
        const TrackArguments& track = line.track;
        need(track.clockUtc.isValid() || track.takeoffRecord || track.takeoffDetected,
             "the take-off time: TIME in ISO 8601 UTC (2026-06-01T10:00:00Z), or --takeoff-record R or --detected");
        if (track.clockRecord && !track.clockUtc.isValid())
            usage("--record R is the record of TIME, which is missing");
        if (track.takeoffRecord && track.takeoffDetected)
            usage("--takeoff-record sets the take-off record, --detected clears it: give one of them");
        break;
    }
    case Command::Import:
        need(!line.dumpFiles.isEmpty(), "at least one dump file");
        break;
    case Command::ClubAddPilot:
        need(!line.pilot.isEmpty(), "the pilot's name (his role on the server)");
        break;
    default:
        break;
    }
    // A flightId of 0 is taken as no ID given. These eight commands cannot run without one.
    if (line.command == Command::Export || line.command == Command::Dump || line.command == Command::Note
        || line.command == Command::Delete || line.command == Command::Takeoff || line.command == Command::Report
        || line.command == Command::Phases || line.command == Command::Map)
        need(line.flightId != 0, "the flight's id (vantrel-cli flights lists them)");
    // has_value rather than emptiness is tested, so note ID "" passes and clears the note.
    if (line.command == Command::Note)
        need(line.note.has_value(), "the text (\"\" for none)");
    // This test does not depend on the command; in practice only flights registers --reverse.
    if (line.reverse && line.sortKey.isEmpty())
        usage("--reverse reverses --sort KEY, which is missing");
    // Analysis commands get their own cross-checks from checkAnalysisLine before the output format
    // is considered.
    checkAnalysisLine(line);
    const OutputOptions& output = line.output;
    // outputFormat resolves the format from --format or from the file's name. The checks below
    // apply it to every command, so a colour or altitude option given where no KMZ file is written
    // is refused.
    const ExportFormat format = outputFormat(output);
    if (line.command == Command::Download && (format == ExportFormat::Igc || format == ExportFormat::Kmz))
        usage("download writes csv, gpx or kml; IGC and KMZ files come from a kept flight: "
              "vantrel-cli export ID -o FILE.igc");
    if ((line.track.colourBy || line.track.bands) && format != ExportFormat::Kmz)
        usage("--color-by and --bands colour a KMZ track: -o FILE.kmz");
    if (line.track.altitudeMode && format != ExportFormat::Kmz)
        usage("--altitude-mode is how a globe reads a KMZ track's altitudes: -o FILE.kmz");
    // The windows are refused only for an export that is not KMZ; stats, phases, compare and
    // report take them regardless.
    if ((line.analysis.varioWindowSeconds || line.analysis.glideWindowSeconds) && line.command == Command::Export
        && format != ExportFormat::Kmz)
        usage("--vario-window and --glide-window set the windows of a KMZ track's colours: -o FILE.kmz");
    // Both bounds must be given for this test. --from 900 --to 120 gives "--from 900 lies after
    // --to 120", while equal bounds pass and select a single record.
    if (output.from && output.to && *output.from > *output.to)
        usage(QString("--from %1 lies after --to %2").arg(*output.from).arg(*output.to));
    return line;
}

// Returns the whole manual with five placeholders filled: %1 the channel names, %2 the intervals,
// %3 the settings path, %4 the library path and %5 the own settings file. The multi-argument arg()
// fills every occurrence of each. CommandHelp reads this same text, so its layout matters:
// headings at column 0, entries indented 4 spaces, bodies 8, SYNOPSIS lines beginning "vantrel-cli
// ". An option paragraph opening with command names and a colon, such as "write-config: ", is
// shown only for those commands.
QString helpText(const QString& settingsPath, const QString& libraryPath)
{
    // commandHelp matches COMMANDS entries by their first word. "help club" therefore shows all
    // three club synopsis lines and every entry whose heading begins with club.
    return QString(R"(NAME
    vantrel-cli - read, write and download the flight data logger without a window

SYNOPSIS
    vantrel-cli config [--port P]
    vantrel-cli write-config [--port P] [--record CH,...] [--telemetry CH,...]
                [--interval I] [--serial N] [--offset N] [--4800 | --no-4800]
                [--telemetry-link on|off]
    vantrel-cli download [--port P] -o FILE [--format F] [--from R] [--to R]
                [--library PATH | --no-library]
    vantrel-cli flights [--json] [--sort KEY [--reverse]] [--library PATH]
    vantrel-cli export ID -o FILE [--format F] [--from R] [--to R]
                [--color-by V] [--bands N] [--altitude-mode M] [--pilot TEXT]
                [--glider-type TEXT] [--glider-id TEXT] [--library PATH]
                [--vario-window S] [--glide-window S]
    vantrel-cli dump ID -o FILE [--library PATH]
    vantrel-cli import FILE... [--library PATH]
    vantrel-cli note ID TEXT [--library PATH]
    vantrel-cli delete ID [--library PATH]
    vantrel-cli check [--library PATH]
    vantrel-cli stats ID [--from R] [--to R] [--json] [--library PATH]
                [--vario-window S] [--glide-window S]
                [--histogram CHANNEL --bin WIDTH]
    vantrel-cli phases ID [--from R] [--to R] [--json] [--library PATH]
                [--vario-window S] [--glide-window S]
    vantrel-cli compare ID ID... --channel CH [--align start|takeoff|clock]
                [--shift ID=SECONDS]... -o FILE [--json] [--library PATH]
                [--vario-window S] [--glide-window S]
    vantrel-cli calibration [--json]
    vantrel-cli calibrate CHANNEL [--name TEXT] [--unit TEXT] [--gain X]
                [--offset Y] [--reset]
    vantrel-cli takeoff ID [TIME [--record R]] [--takeoff-record R | --detected]
                [--library PATH]
    vantrel-cli report ID -o FILE [--from R] [--to R] [--library PATH]
                [--vario-window S] [--glide-window S]
                [--tiles TEMPLATE | --mbtiles PATH]
    vantrel-cli map ID -o FILE.png [--from R] [--to R] [--size WxH]
                [--tiles TEMPLATE | --mbtiles PATH] [--library PATH]
    vantrel-cli ports [--json]
    vantrel-cli club setup|add-pilot NAME [--server URI]
    vantrel-cli club push|pull [--server URI] [--library PATH]
    vantrel-cli club status [--server URI] [--library PATH] [--json]
    vantrel-cli help [COMMAND]
    vantrel-cli COMMAND --help
    vantrel-cli --help
    vantrel-cli --version

DESCRIPTION
    vantrel-cli does what the Vantrel window does, from a shell or over SSH.
    The commands config, write-config and download open the serial port and
    then wait up to about 8 seconds for the logger: switch the logger on when
    "switch on the logger now" appears (one "<" is added for every 200 ms of
    waiting). The logger then sends its configuration block, which each of
    them reads first.

    Every flight downloaded, here or in the window, is kept in the flight
    library, so that it can be listed, exported and shared later without the
    logger. A flight that is already kept is not kept twice.

    On a terminal the status texts are shown on standard error as they come,
    and a download shows one line with the records and bytes received and the
    estimated time left. When standard error is not a terminal only errors
    and the results are written.

    Text from the library, a dump file, a device or the user (a note, a
    port's name, a file quoted in an error or typed on the command line, a
    calibration's name and unit) is shown with its control characters
    escaped: ESC as \x1b, a line break as \x0a, a backslash as \\. --json
    gives such text exactly.

    Calibrated and derived values are printed and written to the decimals
    of their channel's resolution: one raw step x gain (gain 0.1: one
    decimal; 0.025: three), 0.01 m/s for vario, 0.1 km/h for ground speed,
    1 m for distance and 0.1 for glide ratio; means get one decimal more.

COMMANDS
    config
        Prints the configuration block: the recorded channels, the telemetry
        link and its channels, 4800 BPS, the sample interval, serial number,
        ADC3 offset, data count, flight number, memory size and the estimate
        of the longest recording.

    write-config
        Reads the block, replaces what the options give (everything else is
        written back as it was read; the data count is always written as 0
        and the flight number is never sent), writes it to the logger, reads
        it back at once and prints the block read back. When the written
        block records GPS and no --interval is given, the interval becomes
        1 s, as in the window's editor.

    download
        Reads the block, downloads the recorded flight, fills in the GPS
        degree carries, keeps the flight in the library ("stored as flight
        N" or "already in the library as flight N") and writes the export
        file: the same file the window saves, or the GPS track as GPX or KML
        (see --format). The transfer ends when the
        logger is switched off, when the logger's byte count is reached or
        after 65536 records. Ctrl-C ends the transfer early and keeps the
        records received so far. When the library cannot take the flight,
        the file is still written and the command ends with status 1.

    flights
        Lists the flights in the library, the newest download first: id,
        download time (local time), the take-off date (local time; "-"
        without a clock), the logger's serial number and flight number
        (042/00007), duration, the highest altitude (m, "-" unless adc16 is
        calibrated to m or ft) and the distance (km), how the transfer ended
        (logger switched off, logger's byte count reached, store full or
        cut off), the recorded channels, the owner in
        the club (only when a flight listed has one; "-": one's own) and
        the note, in 120 columns for
        the usual channels and a short note. Records, sample interval and
        the rest are in --json. Flights kept before the library had
        summaries get theirs first.

    export ID
        Writes the export file of a kept flight, or its GPS track: the same
        bytes as the file of its download, or an IGC or KMZ file (see
        --format).

    dump ID
        Writes the flight to a dump file: a short text header (with the
        note, the clock, the take-off record and bytes-sha256, the SHA-256
        of the bytes alone), then the bytes the download received. A dump file holds everything needed to import
        the flight into another library.

    import FILE...
        Keeps the flights of dump files in the library. A flight that is
        already kept is reported and is no error; a file that is not a
        well-formed dump is refused and changes nothing.

    note ID TEXT
        Sets the note of a flight; "" removes it.

    delete ID
        Removes a flight from the library.

    check
        Runs SQLite's integrity check of the library and prints ok or the
        problems it finds; a file that is no SQLite database is named "not
        a flight library". A damaged library ends with status 1 and the
        newest whole copy beside it is named (a copy is made before the
        library is brought up to date by a newer Vantrel, and at most once a
        day when a program that stores opens it; the last three are kept).

    stats ID
        Prints the figures of a flight, or of records --from to --to: the
        records, duration_s, distance_m (the legs between consecutive GPS
        fixes in the range) and glide_ratio (distance_m over the height lost
        from the first record of the range to the last; "-", in JSON null,
        when no height was lost), then for every recorded channel and the
        derived channels vario (m/s), ground_speed (km/h), distance (m) and
        glide_ratio its name, unit, minimum, maximum, mean and the records
        of the minimum and the maximum, in calibrated units ("-", in JSON
        null, where a channel has no value). Vario is the least-squares
        slope of the altitude over the records within half the vario window
        either side (at least 3 records), ground speed the great-circle
        distance between the first and the last fix in that window over
        their time, distance the sum along the fixes from the first, and
        the channel glide_ratio the rolling glide ratio over the last glide
        window at each record: the distance covered since the window's start
        over the height lost (only where height was lost and the ratio is
        200 or less); its mean is not the glide ratio of the range. Vario
        and glide ratio need the 16-bit ADC calibrated to a length, m or ft
        (feet are converted to metres); the others need GPS. Each channel
        without a value in the range is named on standard error with the
        reason; the others' figures are printed and the status is 0.

        With --histogram CHANNEL --bin WIDTH it prints that channel's
        histogram instead: one line LOWER;COUNT per bin, the bins starting
        at multiples of WIDTH (written to WIDTH's decimals), empty bins
        between listed. A channel with no value in the range is refused,
        saying why, with status 1.

    phases ID
        Tells the flight, or records --from to --to, as a pilot does: its
        climbs and the glides between them, one line each in record order
        (see --json for the columns). A climb is a stretch of at least 20 s
        over which the vario (over the vario window) stays above zero; the
        records before, between and after the climbs are glides, and a
        phase ends on the record where the next begins. For each: its first
        and last record, duration, height gained or lost (the altitude at
        its last record less that at its first), mean climb or sink (that
        height over the duration), distance along the fixes, mean ground
        speed (that distance over the duration) and, for a glide that lost
        height, the glide ratio (its distance over the height lost; none
        above 200). Circling: the heading of the ground track, taken from
        each leg between consecutive fixes that moved, turned through at
        least 360 degrees net one way within the phase; its turns are that
        turning at its mean rate over the whole phase in whole circles,
        rounded, and its direction left (counter-clockwise seen from
        above) or right. Wind, for a circling climb of two full circles or
        more: a circle ends where the heading has turned 360 degrees since
        it began, its centre is the mean of its fixes (a circle flown evenly
        drifts with the air), and the drift of the centres fitted by least
        squares over time is the wind: its speed and the direction it blows
        from, 0 to 359 degrees (0 north, 90 east). Phases need the 16-bit
        ADC calibrated to a length, m or ft; without it the command is
        refused, saying why, with status 1. Without GPS the phases have no
        distance, speed, glide ratio, turns or wind.

    compare ID ID...
        Writes one channel of several flights on one time axis to a
        semicolon-separated file: the header time_s;ID;ID... (the ids as
        given), then one row per step of the finest sample interval, from
        the earliest aligned start to the last aligned record; each field
        is the calibrated value of that flight's record nearest in time
        within half its interval, else empty, to the channel's decimals. The
        first flight stays where it is; the others are shifted to meet it
        (--align), then by their --shift. Prints each flight's offset
        ("flight 5: +7.0 s"). A flight without any value of the channel is
        refused, saying why, with status 1, and no file is written.

    calibration
        Lists the calibration of every channel: name, unit, gain and
        offset (value = raw value x gain + offset). The window uses the
        same calibration.

    calibrate CHANNEL
        Changes the calibration of one channel and prints it; the other
        channels stay as they are.
    takeoff ID TIME
        Sets the take-off time of a flight, its clock: the clock time (UTC)
        of record 0, or of the record --record gives, in ISO 8601
        (2026-06-01T10:00:00Z; a blank for the T, fractions of a second and
        an offset such as +02:00 are taken too; without a zone it is UTC).
        Every other record's time follows from the sample interval. It is
        the take-off time the analysis window sets; GPX and KML tracks get
        clock times from it, and an IGC file needs it. The clock's record is
        not the take-off: that is detected (see --align), unless set.

    takeoff ID --takeoff-record R, takeoff ID --detected
        Sets the record the flight took off at, for compare --align takeoff
        and the report, or takes it back to the detected one. Given with
        TIME, the clock is set too.

    report ID
        Writes the flight report: one A4 page of PDF with the flight's
        identity (logger serial number, flight number, download time, the
        take-off record, set or detected, with its clock time when the clock
        is set, note, pilot and glider), its figures (duration, records,
        interval, highest and lowest altitude, climb and sink, distance,
        ground speed and the glide ratio of the range), the altitude and climb-rate
        plots, the GPS track and every recorded channel's minimum, maximum
        and mean, calibrated, over the whole flight or --from to --to. The
        climb rate and the ground speed are figured over the derived
        windows (see --vario-window). The GPS track is drawn over the map
        (see MAP) with its attribution; tiles that have not come within a
        few seconds are left out.

    map ID
        Writes the GPS track over the map as a PNG picture (see --size), at
        the zoom at which the track fills it, the start and the end marked,
        the map's attribution in the lower right corner. Tiles that cannot
        be had are drawn as empty squares and the command says the map is
        incomplete; the picture is written all the same. A flight without
        GPS has no track and no picture is written.

    club setup
        For the club's administrator (a role that may create roles and
        schemas): creates the schema vantrel, the group role vantrel_pilot
        and the access rules the server enforces (row-level security, forced
        also for the tables' owner): every pilot reads every flight, inserts
        only as himself and changes the note or the take-off, or deletes,
        only his own. Run again it changes nothing and says so.

    club add-pilot NAME
        For the administrator: a login role NAME (lower-case letters, digits
        and _) in vantrel_pilot. Its password is read from the terminal
        without echo, or as one line of standard input when that is not a
        terminal, and reaches the server only as a SCRAM-SHA-256 verifier.

    club push
        Sends this library's own flights that the club does not have, each
        in a transaction of its own, and prints how many were pushed and how
        many were there already; a flight another pilot pushed first is
        named ("flight 3: already in the club as NAME's flight") and is his
        here from then on. A note, a clock or a take-off record changed here
        since the flight was pushed goes to the club too ("1 with a new
        note or times"). Push and pull connect as a pilot, never as the
        administrator.

    club pull
        Keeps the club's flights this library does not have, with their
        owner, each checked as a dump file is; on a terminal a progress line
        shows them coming. Another pilot's flight keeps its note and
        take-off: changing them here is refused, naming the owner, and a
        change its owner sent to the club since comes with the next pull. A server
        lost in the middle of a push or a pull leaves nothing half-stored,
        and the next push or pull completes the work. A server that cannot
        be reached ends the command within 15 seconds, naming it and what
        failed, and the library stays as it was.

    club status
        Prints the server, the user, the flights here and not there and
        those there and not here (--json: one object with the keys server,
        user, here_not_there and there_not_here).

    ports
        Lists the serial ports present: the name to give --port (the stable
        name under /dev/serial/by-id when there is one, as it survives
        plugging the adapter in elsewhere), then the adapter's product
        text, device, USB vendor and product ids and serial number.

OPTIONS
    --port P
        The serial port: a device path (/dev/ttyUSB0), a name in /dev
        (ttyUSB0) or COMn (/dev/ttyS(n-1)). Default: the port of the settings
        file, else COM2. Baud rate, data bits, stop bits, parity and flow
        control always come from the settings file (38400 8N1, no flow
        control, when it has none).

    --record CH,...
        write-config: the channels to record into the logger's memory; "none" (or "") for
        none. Channels: %1.
        The window's captions ("16-Bit-ADC", "ADC 0", "RC 1", "extra 2", ...)
        and the names given with calibrate --name ("altitude") are taken
        too, in any case, wherever a channel is named.

    --telemetry CH,...
        write-config: the channels to send over the telemetry link, named as for --record.

    --interval I
        The sample interval in seconds: %2. A decimal comma and a
        unit are taken too: 0.5, 0,5, 0.5s and 500ms are the same.

    --serial N
        write-config: the logger's serial number, 0 to 255.

    --offset N
        write-config: the ADC3 offset written to the logger, 0 to 255 (not
        the shift of compare --shift, nor the offset of calibrate).

    --4800, --no-4800
        Switches "4800 BPS" of the telemetry link on or off.

    --telemetry-link on|off
        Switches the telemetry link ("Telemetrie") on or off.

    -o FILE, --output FILE
        The file to write; an existing file is replaced, and only once the
        new one is complete. A device or a pipe is written directly, and so
        is /dev/stdout, whatever standard output goes to; what the command
        reports then goes to standard error. It is checked first: a missing
        folder, a folder that may not be written or a file that may not be
        replaced end the command before anything else is done (download:
        before the port is opened).

    --format csv|gpx|kml|igc|kmz
        What to write: csv, the semicolon-separated export the window saves;
        gpx, the GPS track as GPX 1.1; kml, the GPS track as KML 2.2 for
        a globe; igc, the IGC file glider pilots and contest servers read
        (export only); kmz, a KMZ file whose track is coloured by a value
        (export only, see --color-by). Default: the file name's extension
        (.csv, .gpx, .kml, .igc, .kmz, in any case), else csv. A track holds
        the records with a GPS fix; its altitudes come from the 16-bit ADC
        when it is calibrated in m or ft in the analysis window (feet are
        converted to metres); in another unit they are left out, and a note on
        standard error says so. A flight without GPS has no track and no
        file is written.
        An IGC file has one B record per second with a fix (the first record
        of each second), its clock times from the take-off time and its date
        (HFDTE) the UTC date of its first B record: a flight without a
        take-off time is refused (see takeoff). It is not signed, so
        contest validators call it not validated.

    --color-by altitude|vario|ground_speed, --bands N
        kmz: colour the track by the altitude (default; it needs the 16-bit
        ADC calibrated to m or ft), the climb rate or the ground speed, in N
        bands (1 to 32, default 7) of equal width from the lowest to the
        highest value of the track. The legend is in the file's description.
        The document is named as the flights are here ("flight 3,
        2026-06-01": the date of its first clock time, else of its
        download); with a take-off time the track carries its clock times
        (gx:Track), for a globe's time slider.

    --altitude-mode absolute|relative
        kmz: absolute (the default) when the altitude is above sea level;
        relative when it is measured from the field, so that a globe puts
        the track above the ground below it (relativeToGround).

    --pilot TEXT, --glider-type TEXT, --glider-id TEXT
        The pilot, the glider type and its registration for the IGC header
        and the report; kept in vantrel.conf beside the settings file for
        later files ("" clears one).

    --record R
        takeoff: the record (counted from 0) TIME belongs to. Default: 0.

    --takeoff-record R, --detected
        takeoff: the record (counted from 0) the flight took off at; or back
        to the detected take-off.

    --from R, --to R
        The first and the last record (counted from 0) of the flight to
        download, export, report on, map or tell in phases. Default: the
        whole flight. A range outside the flight is an error.

    --size WxH
        map: the picture's width and height in pixels, each 64 to 8000.
        Default: 1200x800.

    --tiles TEMPLATE, --mbtiles PATH
        map and report: the map's tiles instead of those of vantrel.conf
        (see MAP): a URL template with {z}, {x} and {y} (http, https, or
        file:// for a folder of tiles), or none for no map; or an MBTiles
        file, alone.

    --sort KEY
        flights: sorts by one of the keys of flights --json (id, downloaded,
        ..., max_ground_speed_kmh), ascending: numbers by value, clock by
        the clock time of the first record, the rest as text. Flights
        without a value (null) come last, also with --reverse.

    --reverse
        flights: sorts by --sort's key descending.

    --library PATH
        The flight library to use. Default: the window's library.

    --no-library
        Download without keeping the flight in the library.

    --vario-window S, --glide-window S
        stats, phases, compare, report and export: the seconds over which vario and
        ground speed and the glide ratio are figured (export: for a KMZ
        track coloured by vario or ground_speed). Default: the windows chosen in the
        analysis window (derived..., kept in the settings file), else 4 and
        30.

    --histogram CHANNEL, --bin WIDTH
        stats: the histogram of the channel (a name as in the channels of
        stats) in bins WIDTH wide, in the channel's calibrated unit.

    --channel CH
        compare: the channel to compare, a recorded one (adc16 to extra2, or
        its caption or calibrated name, as for --record) or vario, ground_speed, distance or
        glide_ratio.

    --align start|takeoff|clock
        compare: start lines the flights up at their record 0 (the
        default); takeoff at their take-off (the record set with takeoff
        --takeoff-record or in the analysis window, else the detected one:
        the first record at least 3 m above record 0 after
        which the altitude stays so for 10 s; without an altitude in m the
        first record from which the ground speed stays above 15 km/h for
        5 s; else record 0); clock by their UTC clock time, which needs a
        take-off time kept with every flight.

    --shift ID=SECONDS, --offset ID=SECONDS
        compare: shifts the flight by that many seconds after aligning;
        may be given for each flight. --offset is the older name of
        --shift and still works.

    --name TEXT, --unit TEXT, --gain X, --offset Y, --reset
        calibrate: the channel's name and unit ("" clears them), its gain
        and offset (value = raw value x gain + offset); --reset first takes it back to gain 1, offset 0, no
        name and no unit.

    --json
        flights: one JSON array of objects with the keys id, downloaded
        (UTC, ISO 8601), logger_serial, flight_number, records, interval_s,
        duration_s, ended_by (silence: the logger switched off; budget: its
        byte count reached; store full; interrupted: cut off), channels
        (names as for --record), fingerprint (the flight's fingerprint: the
        SHA-256 of the kept bytes and silences, which tells two flights
        apart; not a dump's bytes-sha256), note, clock (null, or an object with the keys
        record and utc: the UTC time of that record, as takeoff sets it),
        takeoff_record (the take-off record set with takeoff
        --takeoff-record, or null: detected where it is needed), and the
        flight's summary:
        max_altitude_m, min_altitude_m, max_climb_ms and max_sink_ms (the
        most negative vario, over 4 s; these four are null unless adc16 is
        calibrated to the unit m or ft, feet converted to metres, and follow
        its calibration), distance_m
        (along consecutive fixes) and max_ground_speed_kmh (null without a
        fix); and owner (the club role whose flight it is, null for one's
        own flights never pushed).
        ports: one JSON array of objects with the keys path, device, by_id,
        vendor_id, product_id, manufacturer, product and serial (null where
        not known).
        stats: one object with the keys id, from, to, records, duration_s,
        distance_m, glide_ratio (of the range: its distance over the height
        lost, null where none was lost or above 200) and channels, an array of objects with the keys channel,
        name, unit, min, max, mean, min_record and max_record; with
        --histogram an array of objects with the keys lower and count.
        phases: an array in record order of objects with the keys kind
        (climb or glide), from, to (records), duration_s, height_change_m,
        mean_vario_ms, distance_m, mean_ground_speed_kmh, glide_ratio
        (glides, else null), circling (true or false), turns and
        turn_direction (left or right; null unless circling),
        wind_speed_ms and wind_from_deg (circling climbs, else null); null
        where a phase has no value.
        compare: an array of objects with the keys id and offset_s.
        club: (status) one object with the keys server, user,
        here_not_there and there_not_here.
        calibration: an array of objects with the keys channel, name,
        unit, gain and offset.

    --server URI
        club: the club's PostgreSQL server, a libpq connection URI
        (postgresql://host[:port]/database?sslmode=verify-full; a socket
        folder as ?host=/path). Default: server= in the group [club] of
        %5. The user is the URI's (user@host or ?user=), else the login
        name. No password is taken or kept: libpq reads it from ~/.pgpass
        or PGPASSWORD.

    -h, --help
        Prints this page; after a command (vantrel-cli COMMAND --help, or
        vantrel-cli help COMMAND) that command's usage and options alone.
        help alone lists the commands.

    --version
        Prints the program's name and version.

MAP
    tiles=TEMPLATE
        vantrel.conf, group [map]: the map's tiles, a URL template with {z},
        {x} and {y} (http, https, or file:// for a folder of tiles), or none
        for no map. Default: OpenStreetMap's standard tile server
        (https://tile.openstreetmap.org/{z}/{x}/{y}.png). The environment's
        VANTREL_TILES, when set, takes its place.

    mbtiles=PATH
        [map]: an MBTiles file (PNG or JPEG tiles), asked first; the tiles
        it lacks come from tiles=. Its attribution is shown.

    cache_megabytes=N
        [map]: the size of the tile cache. Default: 500.

    $XDG_CACHE_HOME/vantrel/tiles
        The tile cache (default ~/.cache/vantrel/tiles). Tiles from a server
        are kept there for as long as the server allows and at least 7
        days, and only then asked about again. Only the tiles in view are
        asked for, two at a time, with the User-Agent Vantrel/VERSION.
        Offline, what is kept or in the MBTiles file is shown.

FILES
    %3
        The serial port settings, section [ComPort1], shared with the window.
        A missing file leaves the defaults.

    %4
        The flight library (SQLite), shared with the window. download and
        import create it when missing; every other command refuses a library
        that does not exist.

    %4.backup-YYYYMMDD-HHMMSS
        Copies of the library, named by the time (UTC) they were made.

    %5
        The calibration and the derived channels' windows, shared with the
        window.

EXIT STATUS
    0    success (a download of fewer than 6 records still writes its file,
         with the warning "no data received !!!")
    1    failure: the port (what is wrong with it follows the first line),
         no logger, no data, a file error, the library, a histogram or
         comparison of a channel without values, phases without an
         altitude in m or ft
    2    usage error
    130  the download was interrupted with Ctrl-C; the records received
         were written

EXAMPLES
    vantrel-cli config --port /dev/ttyUSB0
    vantrel-cli write-config --record adc16,gps --telemetry adc16 --telemetry-link on
    vantrel-cli write-config --interval 0.5 --serial 42
    vantrel-cli download -o flight.csv
    vantrel-cli download -o climb.csv --from 120 --to 900
    vantrel-cli flights
    vantrel-cli export 12 -o flight12.csv
    vantrel-cli export 12 -o flight12.gpx --from 300
    vantrel-cli dump 12 -o flight12.vfd && vantrel-cli import flight12.vfd
    vantrel-cli calibrate adc16 --name altitude --unit m --gain 0.1
    vantrel-cli stats 12 --from 300 --json
    vantrel-cli stats 12 --histogram vario --bin 0.5
    vantrel-cli phases 12 --json
    vantrel-cli compare 12 15 --channel altitude --align takeoff -o climbs.csv
    vantrel-cli help compare
    vantrel-cli takeoff 12 2026-06-01T10:15:00Z --record 40
    vantrel-cli takeoff 12 --takeoff-record 55
    vantrel-cli export 12 -o flight12.igc --pilot "A. Pilot" --glider-id D-1234
    vantrel-cli export 12 -o flight12.kmz --bands 9
    vantrel-cli report 12 -o flight12.pdf
    vantrel-cli map 12 -o flight12.png --size 1600x1000
    vantrel-cli map 12 -o flight12.png --mbtiles ~/maps/field.mbtiles
    vantrel-cli club push --server postgresql://club.example/flights?sslmode=verify-full
    vantrel-cli club pull
)")
        .arg(channelNamesText(), intervalNamesText(), settingsPath, libraryPath, ownSettingsFilePath());
}

} // namespace vantrel::cli
