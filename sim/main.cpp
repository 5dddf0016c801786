// vantrel-logger-sim: the simulated logger on a pseudo-terminal, for trying the tool by hand
// and for tests that run it as a separate program.
#include "sim/PtyLoggerHost.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <pthread.h>

using namespace vantrel::sim;

namespace {

// The sweep flight's length when neither --records nor the store-overflow fault sets one.
constexpr int DefaultRecords = 600;
// This is more than the 0xFFFF that defaultConfig's data count can hold, so the count is clamped
// while the flight stays longer.
constexpr int StoreOverflowRecords = 65600;

// Usage errors exit with 2, apart from the 1 that main returns when the host fails.
[[noreturn]] void failUsage(const QString &message)
{
    std::fprintf(stderr, "vantrel-logger-sim: %s\n", qPrintable(message));
    std::exit(2);
}

quint32 parseNumber(const QString &option, const QString &text, quint32 highest)
{
    bool ok = false;
    // Base 0 accepts decimal, 0x hex and leading-0 octal after trimming, so "0x1F" gives 31. Text
    // that does not parse, or any value above highest, ends the program, so callers only ever see
    // 0..highest.
    const qulonglong value = text.trimmed().toULongLong(&ok, 0);
    if (!ok || value > highest)
        failUsage(QStringLiteral("--%1: \"%2\" is not a number from 0 to %3").arg(option, text).arg(highest));
    return quint32(value);
}

QByteArray parseBytes(const QString &option, const QString &text)
{
    QByteArray bytes;
    // Empty fields are skipped, so "1,,2" gives two bytes and an empty text gives no bytes.
    for (const QString &field : text.split(u',', Qt::SkipEmptyParts))
        bytes.append(char(parseNumber(option, field, 255)));
    return bytes;
}

FaultSetup parseFault(const QString &text)
{
    // The name is whatever precedes the first '=', or the whole text when there is none.
    const QString name = text.section(u'=', 0, 0);
    const std::optional<Fault> fault = faultFromName(name);
    if (!fault)
        failUsage(QStringLiteral("unknown fault \"%1\"; known: %2").arg(name, faultNames().join(u' ')));
    FaultSetup setup;
    setup.kind = *fault;
    if (!text.contains(u'='))
        return setup;
    // Everything after the first '=' is the value, so "cut-record=5" sets record 5. The bound
    // keeps it within int.
    const int value = int(parseNumber(QStringLiteral("fault"), text.section(u'=', 1), 0x7FFFFFFF));
    switch (setup.kind) {
    case Fault::LateAnswer:
        setup.answerDelayMs = value;
        break;
    case Fault::LongReply:
        setup.replyCount = value;
        break;
    case Fault::CutRecord:
    case Fault::GapInRecord:
        setup.record = value;
        break;
    // Any other fault given with a value is refused.
    default:
        failUsage(QStringLiteral("the fault \"%1\" takes no value").arg(name));
    }
    return setup;
}

// Whether the generated flight is the sweep flight: named so, or asked for by --records or
// the store-overflow fault, which need a flight of a chosen length.
bool sweepFlight(const QString &kind, bool named, bool lengthChosen)
{
    // The kind is checked even when a chosen length will force the sweep flight.
    if (kind != QLatin1String("thermal") && kind != QLatin1String("sweep"))
        failUsage(QStringLiteral("--flight: \"%1\" is neither thermal nor sweep").arg(kind));
    // Only an explicit --flight thermal conflicts. The default thermal quietly gives way to
    // --records or the overflow fault.
    if (named && kind == QLatin1String("thermal") && lengthChosen)
        failUsage(QStringLiteral("the thermal flight has its own length; --records and the store-overflow fault take --flight sweep"));
    // With the default kind and --records 100, named is false and lengthChosen is true, so the
    // sweep flight is chosen.
    return kind == QLatin1String("sweep") || lengthChosen;
}

// The block a fresh logger holds: 16-bit ADC, speed and GPS recorded at 1 s, the telemetry
// sending the 16-bit ADC, serial number 17, flight 42.
ConfigBlock defaultConfig(qsizetype records)
{
    // The count is stored high byte first: 600 records give 0x02 and 0x58, while 65600 is clamped
    // to 0xFF and 0xFF.
    const quint16 dataCount = quint16(std::min<qsizetype>(records, 0xFFFF));
    return {quint8(flagA::Adc16 | flagA::Speed), flagB::Gps, 49, quint8(dataCount >> 8), quint8(dataCount & 0xFF),
            flagA::Adc16, flagB::Telemetry, 0, 17, 0, 42};
}

// The smallest memory, in 32 kByte units, that holds the flight.
quint8 memoryFor(const Flight &flight, const ConfigBlock &config)
{
    const qint64 bytes = flight.samples.size() * FlightSample::encodedSize(ChannelSet::recordedBy(config));
    // Rounds up to whole 32768-byte units, so 40000 bytes need 2. The clamp reports at least 1 for
    // an empty flight and at most 255.
    return quint8(std::clamp<qint64>((bytes + 32767) / 32768, 1, 255));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-logger-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays the flight data logger on a pseudo-terminal. Prints the device path on stdout;\n"
        "a program that opens it switches the logger on after the switch-on delay, closing it\n"
        "switches the logger off. When nobody answers its announcement, it switches itself off and\n"
        "on again after the repower delay, as a pilot would. Ends on SIGINT or SIGTERM.\n"
        "Faults: ") + faultNames().join(QStringLiteral(", ")) + QStringLiteral(
        ".\nlate-answer=MS, long-reply=COUNT, cut-record=INDEX and gap-in-record=INDEX take a value.\n"
        "The thermal flight's 16-bit ADC reads 8000 at the field and 40 more per metre above it:\n"
        "vantrel-cli calibrate adc16 --unit m --gain 0.025 --offset -200 gives metres."));
    parser.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Place a symlink to the device at PATH."), QStringLiteral("PATH"));
    const QCommandLineOption delay(QStringLiteral("switch-on-delay"), QStringLiteral("Switch on MS after the device is opened (default 1000)."), QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption repower(QStringLiteral("repower-after"), QStringLiteral("Switch off and on again MS after an unanswered announcement (default 3000, 0: never)."), QStringLiteral("MS"), QStringLiteral("3000"));
    const QCommandLineOption unthrottled(QStringLiteral("unthrottled"), QStringLiteral("Send as fast as possible instead of at 3840 bytes/s."));
    const QCommandLineOption flightKind(QStringLiteral("flight"), QStringLiteral("The generated flight: thermal (the default: a launch, thermals, glides and a landing, about 15 minutes at 1 s over a real field) or sweep (climb, glide and descent of --records records, its GPS sweeping across whole degrees)."), QStringLiteral("KIND"), QStringLiteral("thermal"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the generated flight (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption records(QStringLiteral("records"), QStringLiteral("Records of the sweep flight (default 600); implies --flight sweep."), QStringLiteral("N"));
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("The logger's starting configuration block, 11 bytes."), QStringLiteral("B1,...,B11"));
    const QCommandLineOption memory(QStringLiteral("memory"), QStringLiteral("Memory size in 32 kByte units, reply byte 12 (default: what the flight needs)."), QStringLiteral("N"));
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("The id byte sent before the reply (default 3)."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption extra(QStringLiteral("extra"), QStringLiteral("Reply bytes 13 onwards, at most 18."), QStringLiteral("B,..."));
    const QCommandLineOption flightFile(QStringLiteral("flight-file"), QStringLiteral("Take the flight from FILE instead of the generator."), QStringLiteral("FILE"));
    const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("Inject a fault."), QStringLiteral("NAME[=N]"));
    parser.addOptions({link, delay, repower, unthrottled, flightKind, seed, records, config, memory, id, extra, flightFile, fault});
    // process() handles --help and unknown options itself and exits.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        failUsage(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    HostOptions options;
    options.linkPath = parser.value(link);
    // The option's own name labels any error message. The default value means there is always text
    // to parse.
    options.switchOnDelayMs = int(parseNumber(delay.names().first(), parser.value(delay), 0x7FFFFFFF));
    options.repowerAfterMs = int(parseNumber(repower.names().first(), parser.value(repower), 0x7FFFFFFF));
    options.unthrottled = parser.isSet(unthrottled);
    // Events go to stderr from the host's thread, which leaves stdout carrying only the device
    // path.
    options.log = [](const QString &event) { std::fprintf(stderr, "vantrel-logger-sim: %s\n", qPrintable(event)); };

    DeviceSetup &device = options.device;
    if (parser.isSet(fault))
        device.fault = parseFault(parser.value(fault));
    // This is decided before the flight because it chooses both the flight's length and the memory
    // size.
    const bool overflow = device.fault.kind == Fault::StoreOverflow;
    try {
        // A flight file takes precedence, and then --flight is not checked at all.
        if (parser.isSet(flightFile)) {
            device.flight = loadFlightFile(parser.value(flightFile));
        } else if (sweepFlight(parser.value(flightKind), parser.isSet(flightKind), parser.isSet(records) || overflow)) {
            const int count = parser.isSet(records) ? int(parseNumber(records.names().first(), parser.value(records), 10'000'000))
                                                    : (overflow ? StoreOverflowRecords : DefaultRecords);
            device.flight = generateFlight(parseNumber(seed.names().first(), parser.value(seed), 0xFFFFFFFFu), count);
        } else {
            device.flight = generateThermalFlight(parseNumber(seed.names().first(), parser.value(seed), 0xFFFFFFFFu));
        }
    } catch (const std::exception &error) {
        // Loader and generator errors count as usage errors and exit with 2.
        failUsage(QString::fromLocal8Bit(error.what()));
    }
    // The default block is built from the final sample count, and --config then replaces all of
    // it.
    device.config = defaultConfig(device.flight.samples.size());
    if (parser.isSet(config)) {
        const QByteArray bytes = parseBytes(config.names().first(), parser.value(config));
        // The block size is fixed, so a wrong count is refused before the copy.
        if (bytes.size() != qsizetype(device.config.size()))
            failUsage(QStringLiteral("--config takes 11 bytes"));
        std::copy(bytes.begin(), bytes.end(), device.config.begin());
    }
    // An explicit --memory wins. Otherwise the overflow fault claims the largest size, and
    // otherwise memoryFor sizes it from the final config's recorded channels.
    device.memoryUnits = parser.isSet(memory) ? quint8(parseNumber(memory.names().first(), parser.value(memory), 255))
                                              : (overflow ? quint8(255) : memoryFor(device.flight, device.config));
    device.idByte = quint8(parseNumber(id.names().first(), parser.value(id), 255));
    // --extra has no default, so when it is absent the extra reply is empty.
    device.extraReply = parseBytes(extra.names().first(), parser.value(extra));

    // Block the signals before the host's thread starts, so that only sigwait() takes them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    // A thread inherits its creator's signal mask, so this must come before start() creates the
    // host's thread.
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    try {
        // The host lives inside the try block, so its destructor runs on both the normal and the
        // throwing path.
        PtyLoggerHost host(std::move(options));
        host.start();
        // The path is printed only after start() has succeeded.
        std::printf("%s\n", qPrintable(host.devicePath()));
        // The flush matters because stdout is fully buffered when piped, so a parent reading it
        // would otherwise wait.
        std::fflush(stdout);
        int received = 0;
        // This blocks until SIGINT or SIGTERM. Which of the two arrived does not matter.
        sigwait(&endSignals, &received);
        // stop() also removes the --link symlink before the process exits with 0.
        host.stop();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vantrel-logger-sim: %s\n", error.what());
        // A failed start, such as a pseudo-terminal that cannot be opened, exits with 1.
        return 1;
    }
    return 0;
}
