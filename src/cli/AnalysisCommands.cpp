/*
 * Carries out the analysis commands: runAnalysisCommand sends stats, phases, compare, calibration
 * and calibrate to their functions, and checkAnalysisLine first refuses option sets they cannot
 * use. Each flight command loads the calibration, opens the existing library, decodes the kept
 * flight again into an AnalysedFlight and checks the record range before it computes anything.
 * Results go to the results stream either as JSON or as text tables laid out by tableText. compare
 * also writes a semicolon-separated file through an AtomicFile, and calibrate stores one channel's
 * calibration in the settings file at ownSettingsFilePath.
 */
#include "AnalysisCommands.h"

#include "ChannelNames.h"
#include "Commands.h"
#include "FlightOutput.h"
#include "JsonText.h"
#include "LibraryCommands.h"
#include "OutputFile.h"
#include "TerminalDisplay.h"
#include "TerminalText.h"
#include "analysis/Phases.h"
#include "analysis/ShownChannel.h"
#include "analysis/Statistics.h"
#include "data/Calibration.h"
#include "export/AtomicFile.h"
#include "session/FlightSession.h"

#include <QSettings>
#include <QStringList>

#include <cmath>
#include <string>

namespace vantrel::cli {

namespace {

[[noreturn]] void usage(const QString& message)
{
    throw UsageError(message.toStdString());
}

QString flightName(std::int64_t id)
{
    return QString("flight %1").arg(id);
}

// Times and offsets are sums of steps: to the microsecond.
double microseconds(double seconds)
{
    // Rounds to whole microseconds so step sums print cleanly, e.g. 3 × 0.1 = 0.30000000000000004
    // gives 0.3. Adding 0.0 turns a rounded -0.0 into 0.0, so -0.0000004 prints as 0, not -0.
    return std::round(seconds * 1e6) / 1e6 + 0.0;
}

// "7.0", "-2.5", "0.26": at least one decimal.
QString offsetText(double seconds)
{
    // Six decimals, then trailing zeros are chopped until ".0" would be lost: 7 gives "7.000000"
    // and then "7.0", 0.26 gives "0.26", and 10 gives "10.0". The 'f' format always has a point,
    // so the loop never reaches the integer digits.
    QString text = QString::number(microseconds(seconds), 'f', 6);
    while (text.endsWith('0') && !text.endsWith(".0"))
        text.chop(1);
    return text;
}

// Columns two blanks apart, numbers to the right, no blanks at a line's end.
QString tableText(const QList<QStringList>& rows, const QList<bool>& rightAligned)
{
    // One width per flag in rightAligned, so no row may have more cells than rightAligned has
    // flags. Shorter rows, such as the two-cell summary rows, are allowed.
    QList<qsizetype> widths(rightAligned.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    QString text;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (qsizetype column = 0; column < row.size(); ++column)
            cells << (rightAligned[column] ? row[column].rightJustified(widths[column])
                                           : row[column].leftJustified(widths[column]));
        QString line = cells.join("  ");
        // A left-justified last column is padded to its width, and these blanks are removed here.
        while (line.endsWith(' '))
            line.chop(1);
        text += line + '\n';
    }
    return text;
}

// The span views the vector's own storage. It stays valid only while that vector lives unchanged.
std::span<const double> span(const QVector<double>& values)
{
    return {values.constData(), static_cast<std::size_t>(values.size())};
}

// A kept flight decoded again, with its calibrated and derived channels.
struct AnalysedFlight {
    KeptFlight kept;
    FlightChannels channels;

    QString name() const { return flightName(kept.id); }
    const FlightSeries& series() const { return channels.series; }

    // The values of records first..last. Throws VantrelError when the flight
    // does not record the channel or no record of the range has a value,
    // saying why.
    std::span<const double> values(const AnyChannel& channel, std::int32_t first, std::int32_t last) const
    {
        // Only recorded channels can be absent from a flight. For them the error lists what the
        // flight does record, or "none". Derived channels go straight to the missingReason check.
        if (const auto* recorded = std::get_if<RecordChannel>(&channel); recorded && !series().find(*recorded)) {
            QStringList names;
            for (const ChannelSeries& each : series().channels)
                names << recordChannelName(each.channel);
            throw VantrelError(QString("%1 does not record %2 (it records %3)")
                                   .arg(name(), channelName(channel), names.isEmpty() ? "none" : names.join(", "))
                                   .toStdString());
        }
        // An empty reason means that at least one record of first..last has a value.
        if (const QString missing = channels.missingReason(channel, first, last); !missing.isEmpty())
            throw VantrelError(
                QString("%1 has no value of %2: %3").arg(name(), channelName(channel), missing).toStdString());
        // The span covers the whole flight, not just first..last, because the range only served
        // the checks. Callers such as histogram get first and last again.
        return channels.values(channel);
    }
};

// Moves the kept entry into the result and computes the calibrated and derived channels from the
// reopened flight with the given windows.
AnalysedFlight analyse(const FlightLibrary& library, std::int64_t id, const Calibration& calibration,
                       const DerivedWindows& windows)
{
    ReopenedFlight reopened = reopenKeptFlight(library, id);
    return {std::move(reopened.kept), flightChannels(*reopened.flight, calibration, windows)};
}

// One line of stats: the channel's figures over the range.
struct ChannelFigures {
    QString channel, name, unit;
    int decimals = 0; // of the minimum and maximum; the mean gets one more
    ChannelStatistics statistics;
    QString missing; // why no record of the range has a value
};

// Gives one entry for each listed channel, including channels without values. Those keep their
// reason, so stats can report them and go on instead of throwing.
std::vector<ChannelFigures> channelFigures(const AnalysedFlight& flight, std::int32_t first, std::int32_t last)
{
    std::vector<ChannelFigures> figures;
    for (const ShownChannel& channel : flight.channels.listed())
        figures.push_back({channelName(channel), flight.channels.name(channel), flight.channels.unit(channel),
                           flight.channels.decimals(channel),
                           channelStatistics(flight.channels.values(channel), first, last),
                           flight.channels.missingReason(channel, first, last)});
    return figures;
}

QString jsonRecord(const std::optional<std::int32_t>& record)
{
    return record ? QString::number(*record) : QStringLiteral("null");
}

// "-" for none.
QString fixedText(const std::optional<double>& value, int decimals)
{
    return value ? decimalText(*value, decimals) : QStringLiteral("-");
}

// Defaults to the whole flight: first is record 0 and last is recordCount - 1. The range is
// checked against the last index before any figure is computed.
int stats(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    const Calibration calibration = loadCalibration();
    const FlightLibrary library = existingLibrary(line);
    const AnalysedFlight flight = analyse(library, line.flightId, calibration, line.analysis.windows());
    checkRecordRange(line.output, flight.series().recordCount() - 1, flight.name());
    const std::int32_t first = line.output.from.value_or(0);
    const std::int32_t last = line.output.to.value_or(flight.series().recordCount() - 1);

    // A histogram replaces the summary: this branch returns before distance, glide ratio and
    // channel figures are computed.
    if (const auto& channel = line.analysis.histogram) {
        const double width = *line.analysis.binWidth;
        // values() throws when the channel is not recorded or has no value in the range, so bins
        // are only built over real values.
        const std::vector<HistogramBin> bins = histogram(flight.values(*channel, first, last), first, last, width);
        // The edges are multiples of the width.
        const int decimals = decimalsOfStep(width);
        QList<JsonMembers> objects;
        QString text;
        for (const HistogramBin& bin : bins) {
            objects.append({{"lower", decimalText(bin.lower, decimals)}, {"count", QString::number(bin.count)}});
            // The text form has one "lower;count" line per bin.
            text += QString("%1;%2\n").arg(decimalText(bin.lower, decimals)).arg(bin.count);
        }
        results << (line.json ? jsonArray(objects) : text).toStdString();
        return ExitSuccess;
    }

    // The count includes both ends: first 10 and last 19 give 10 records. The duration counts one
    // interval per record, so at 200 ms these 10 records give 2000 ms, "2".
    const std::int32_t records = last - first + 1;
    const QString duration = secondsText(records * sampleIntervalMs(flight.series().rateCode));
    std::optional<double> distance, glideRatio;
    // Without GPS the distance and glide ratio stay empty and print as "-" in the table.
    if (flight.series().hasGps) {
        distance = rangeDistanceMetres(span(flight.series().latitude), span(flight.series().longitude), first, last);
        glideRatio = rangeGlideRatio(span(flight.series().altitudeMetres), span(flight.series().latitude),
                                     span(flight.series().longitude), first, last);
    }
    const int distanceDecimals = flight.channels.decimals(DerivedChannel::Distance);
    const std::vector<ChannelFigures> figures = channelFigures(flight, first, last);
    // Channels without values are named on the display, but stats still prints all channels. Their
    // figures are empty, shown as "-".
    for (const ChannelFigures& each : figures)
        if (!each.missing.isEmpty())
            display.error(QString("%1 has no value of %2: %3").arg(flight.name(), each.channel, each.missing));

    if (line.json) {
        QList<JsonMembers> channels;
        for (const ChannelFigures& each : figures) {
            const ChannelStatistics& s = each.statistics;
            channels.append({{"channel", jsonString(each.channel)},
                             {"name", jsonString(each.name)},
                             {"unit", jsonString(each.unit)},
                             {"min", jsonNumber(s.minimum, each.decimals)},
                             {"max", jsonNumber(s.maximum, each.decimals)},
                             {"mean", jsonNumber(s.mean, each.decimals + 1)},
                             {"min_record", jsonRecord(s.minimumRecord)},
                             {"max_record", jsonRecord(s.maximumRecord)}});
        }
        // The numeric arg calls fill %1 to %4 in order. The four-string arg at the end fills %5 to
        // %8 at once. The array is trimmed so whitespace around its text does not land inside the
        // object.
        results << QString("{\"id\": %1, \"from\": %2, \"to\": %3, \"records\": %4, \"duration_s\": %5, "
                           "\"distance_m\": %6, \"glide_ratio\": %7, \"channels\": %8}\n")
                       .arg(flight.kept.id)
                       .arg(first)
                       .arg(last)
                       .arg(records)
                       .arg(duration, jsonNumber(distance, distanceDecimals), jsonNumber(glideRatio, 1),
                            jsonArray(channels).trimmed())
                       .toStdString();
        return ExitSuccess;
    }

    QList<QStringList> summary{{"id", QString::number(flight.kept.id)},
                               {"from", QString::number(first)},
                               {"to", QString::number(last)},
                               {"records", QString::number(records)},
                               {"duration_s", duration},
                               {"distance_m", fixedText(distance, distanceDecimals)},
                               {"glide_ratio", fixedText(glideRatio, 1)}};
    // The min, max and mean columns use the channel's decimals, and the mean gets one more
    // decimal. Record columns show "-" when there is no minimum or maximum.
    QList<QStringList> table{{"channel", "name", "unit", "min", "max", "mean", "min_record", "max_record"}};
    for (const ChannelFigures& each : figures) {
        const ChannelStatistics& s = each.statistics;
        const auto record = [](const std::optional<std::int32_t>& r) { return r ? QString::number(*r) : "-"; };
        table.append({each.channel, terminalText(each.name), each.unit.isEmpty() ? "-" : terminalText(each.unit),
                      fixedText(s.minimum, each.decimals), fixedText(s.maximum, each.decimals),
                      fixedText(s.mean, each.decimals + 1), record(s.minimumRecord),
                      record(s.maximumRecord)});
    }
    // The summary table comes first, then a blank line, then the channel table with its five
    // numeric columns right-aligned.
    results << (tableText(summary, {false, false}) + '\n'
                + tableText(table, {false, false, false, true, true, true, true, true}))
                   .toStdString();
    return ExitSuccess;
}

// A phase's cell in JSON: the words quoted, circling bare, none as null.
QString jsonCell(const QString& key, const QString& cell)
{
    // Cells other than kind and turn_direction are already numeric text, so they go into the JSON
    // unquoted.
    if (cell.isEmpty())
        return QStringLiteral("null");
    if (key == "kind" || key == "turn_direction")
        return jsonString(cell);
    return cell;
}

int phases(const CommandLine& line, std::ostream& results)
{
    const Calibration calibration = loadCalibration();
    const FlightLibrary library = existingLibrary(line);
    const AnalysedFlight flight = analyse(library, line.flightId, calibration, line.analysis.windows());
    checkRecordRange(line.output, flight.series().recordCount() - 1, flight.name());
    // The reason is checked before phases are computed, so a flight that cannot have phases gets
    // the reason instead of an empty list.
    if (const QString missing = flight.channels.phasesMissingReason(); !missing.isEmpty())
        throw VantrelError(QString("%1 has no phases: %2").arg(flight.name(), missing).toStdString());
    const std::int32_t first = line.output.from.value_or(0);
    const std::int32_t last = line.output.to.value_or(flight.series().recordCount() - 1);
    const std::vector<FlightPhase> found = flightPhases(flight.series(), flight.channels.derived.vario, first, last);

    const QStringList& keys = phaseKeys();
    // All keys are converted before the loop, so each constData pointer refers to a QByteArray
    // that outlives the objects using it.
    QList<QByteArray> jsonKeys; // the members point into these
    for (const QString& key : keys)
        jsonKeys << key.toLatin1();
    QList<JsonMembers> objects;
    QList<QStringList> table{keys};
    for (const FlightPhase& phase : found) {
        const QStringList cells = phaseCells(phase, flight.series().intervalSeconds());
        JsonMembers members;
        QStringList row;
        for (qsizetype column = 0; column < keys.size(); ++column) {
            // Each column's cell is emitted twice: as a JSON member keyed by phaseKeys, and as a
            // table cell where empty becomes "-".
            members.append({jsonKeys[column].constData(), jsonCell(keys[column], cells[column])});
            row << (cells[column].isEmpty() ? "-" : cells[column]);
        }
        objects.append(members);
        table.append(row);
    }
    // The first column is left-aligned and every other column is right-aligned.
    QList<bool> rightAligned(keys.size(), true);
    rightAligned[0] = false;
    results << (line.json ? jsonArray(objects) : tableText(table, rightAligned)).toStdString();
    return ExitSuccess;
}

FlightTiming timingOf(const AnalysedFlight& flight, double manualOffset)
{
    return flightTiming(flight.series(), flight.channels.derived, flight.kept.clock, flight.kept.takeoffRecord,
                        manualOffset);
}

// Writes a header of "time_s" followed by the flight ids, then one row per grid time. A cell is
// left empty where a flight's valueAt is NaN. The file is committed only after the last chunk is
// written.
void writeComparison(const QString& path, const QList<std::int64_t>& ids, const std::vector<AlignedSeries>& aligned,
                     const CompareGrid& grid, int decimals)
{
    writeNamingPath(path, [&] {
        AtomicFile file(path);
        std::string text = "time_s";
        for (std::int64_t id : ids)
            text += ';' + std::to_string(id);
        text += '\n';
        // 65536 bytes. The text is written out each time it reaches this size, so even
        // MaxCompareRows rows use about one chunk of memory.
        constexpr std::size_t ChunkBytes = 1 << 16;
        for (std::int64_t row = 0; row < grid.rows; ++row) {
            const double seconds = grid.timeOf(row);
            // The time is rounded to the microsecond so the grid's step sums do not print float
            // noise.
            text += numberText(microseconds(seconds)).toStdString();
            for (const AlignedSeries& series : aligned) {
                text += ';';
                if (const double value = series.valueAt(seconds); !std::isnan(value))
                    text += decimalText(value, decimals).toStdString();
            }
            text += '\n';
            if (text.size() >= ChunkBytes) {
                file.write(text);
                text.clear();
            }
        }
        file.write(text);
        file.commit();
    });
}

int compare(const CommandLine& line, std::ostream& results)
{
    const AnalysisOptions& options = line.analysis;
    // Checked before the flights are decoded, so an output path that cannot be written fails
    // before the costly work.
    checkCanWrite(line.output.file, libraryPath(line));
    const Calibration calibration = loadCalibration();
    const FlightLibrary library = existingLibrary(line);
    std::vector<AnalysedFlight> flights;
    std::vector<FlightTiming> timings;
    for (std::int64_t id : options.flightIds) {
        flights.push_back(analyse(library, id, calibration, options.windows()));
        double manual = 0; // the last --offset for the flight counts
        for (const auto& [offsetId, seconds] : options.offsets)
            manual = offsetId == id ? seconds : manual;
        timings.push_back(timingOf(flights.back(), manual));
        // Checked while loading, so the error names the first flight, in the order given, that has
        // no start time.
        if (options.alignment == Alignment::Clock && !timings.back().startUtc)
            throw VantrelError(QString("%1 has no take-off time; --align clock needs one for every flight")
                                   .arg(flights.back().name())
                                   .toStdString());
    }
    // One offset per flight, in the order of flightIds, so the index below pairs each flight with
    // its timing and offset.
    const std::vector<double> offsets = alignmentOffsets(timings, options.alignment);
    std::vector<AlignedSeries> aligned;
    for (std::size_t index = 0; index < flights.size(); ++index)
        aligned.push_back({flights[index].values(*options.channel, 0, flights[index].series().recordCount() - 1),
                           timings[index].intervalSeconds, offsets[index]});
    const CompareGrid grid = compareGrid(aligned);
    // The row count is checked before anything is written. For example, 10,000,001 rows of 0.2 s
    // report a span of (10,000,001 - 1) × 0.2 = 2000000.0 s.
    if (grid.rows > MaxCompareRows)
        throw VantrelError(QString("the aligned flights span %1 s: %2 rows of %3 s, more than %4")
                               .arg(offsetText((grid.rows - 1) * grid.stepSeconds))
                               .arg(grid.rows)
                               .arg(numberText(grid.stepSeconds))
                               .arg(MaxCompareRows)
                               .toStdString());
    writeComparison(line.output.file, options.flightIds, aligned, grid, channelDecimals(calibration, *options.channel));

    QList<JsonMembers> objects;
    QString text;
    for (std::size_t index = 0; index < flights.size(); ++index) {
        // The offset is rounded first, so zero prints as "+0.0" and never as "-0.0". Negative
        // offsets bring their own minus sign.
        const double offset = microseconds(offsets[index]);
        objects.append({{"id", QString::number(flights[index].kept.id)}, {"offset_s", offsetText(offset)}});
        text += QString("%1: %2%3 s\n").arg(flights[index].name(), offset >= 0 ? "+" : "", offsetText(offset));
    }
    results << (line.json ? jsonArray(objects) : text).toStdString();
    return ExitSuccess;
}

// Gains and offsets as typed: the shortest text that reads back the same.
QString calibrationNumber(double value)
{
    // Adding 0.0 keeps a negative zero from printing as "-0".
    return QString::number(value + 0.0, 'g', QLocale::FloatingPointShortest);
}

// Empty names and units show as "-". Gain and offset are right-aligned.
QString calibrationText(const Calibration& calibration, const QList<RecordChannel>& channels)
{
    QList<QStringList> rows{{"channel", "name", "unit", "gain", "offset"}};
    for (RecordChannel channel : channels) {
        const ChannelCalibration& values = calibration[channel];
        rows.append({recordChannelName(channel), values.name.isEmpty() ? "-" : terminalText(values.name),
                     values.unit.isEmpty() ? "-" : terminalText(values.unit), calibrationNumber(values.gain),
                     calibrationNumber(values.offset)});
    }
    return tableText(rows, {false, false, false, true, true});
}

// Lists every record channel in index order. The JSON and the text cover the same channels.
int listCalibration(const CommandLine& line, std::ostream& results)
{
    const Calibration calibration = loadCalibration();
    QList<RecordChannel> channels;
    QList<JsonMembers> objects;
    for (int index = 0; index < RecordChannelCount; ++index) {
        const RecordChannel channel = recordChannel(index);
        const ChannelCalibration& values = calibration[channel];
        channels << channel;
        objects.append({{"channel", jsonString(recordChannelName(channel))},
                        {"name", jsonString(values.name)},
                        {"unit", jsonString(values.unit)},
                        {"gain", calibrationNumber(values.gain)},
                        {"offset", calibrationNumber(values.offset)}});
    }
    results << (line.json ? jsonArray(objects) : calibrationText(calibration, channels)).toStdString();
    return ExitSuccess;
}

// Writes the one channel's keys and leaves the others as they are in the
// file, so a window that changed another channel meanwhile keeps its change.
void storeChannelCalibration(RecordChannel channel, const ChannelCalibration& values, const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup("calibration/" + channelKey(channel));
    settings.setValue("name", values.name);
    settings.setValue("unit", values.unit);
    // 17 significant digits are enough to read the same double back exactly.
    settings.setValue("gain", QString::number(values.gain, 'g', 17));
    settings.setValue("offset", QString::number(values.offset, 'g', 17));
    settings.endGroup();
    settings.sync();
    // The status is read after sync, so a failed write to the file is reported here.
    if (settings.status() != QSettings::NoError)
        throw SettingsError("Failed to store calibration in " + path.toStdString());
}

// A reset restores the defaults first. Then each given option replaces its field, and the rest
// keep their values. For example, --reset --gain 2 gives the default name, unit and offset with
// gain 2. Only this channel's row is printed.
int calibrate(const CommandLine& line, std::ostream& results)
{
    const AnalysisOptions& options = line.analysis;
    const RecordChannel channel = *options.calibrated;
    Calibration calibration = loadCalibration();
    ChannelCalibration& values = calibration[channel];
    if (options.reset)
        values = ChannelCalibration{};
    values.name = options.name.value_or(values.name);
    values.unit = options.unit.value_or(values.unit);
    values.gain = options.gain.value_or(values.gain);
    values.offset = options.offset.value_or(values.offset);
    storeChannelCalibration(channel, values, ownSettingsFilePath());
    results << calibrationText(calibration, {channel}).toStdString();
    return ExitSuccess;
}

} // namespace

// Phases, calibration and the other commands need no checks here and fall to default.
void checkAnalysisLine(const CommandLine& line)
{
    const AnalysisOptions& options = line.analysis;
    switch (line.command) {
    case Command::Stats:
        // parseFlightId refuses 0, so 0 here means that no id was given.
        if (line.flightId == 0)
            usage("stats needs the flight's id (vantrel-cli flights lists them)");
        if (options.histogram && !options.binWidth)
            usage("--histogram needs the width of a bin: --bin WIDTH");
        if (options.binWidth && !options.histogram)
            usage("--bin needs the channel: --histogram CHANNEL");
        break;
    case Command::Compare:
        if (options.flightIds.size() < 2)
            usage("compare needs the ids of two flights or more (vantrel-cli flights lists them)");
        // A later id whose first occurrence comes earlier is a repeat: for ids 3, 5, 3, index 2
        // finds 3 at index 0.
        for (qsizetype index = 1; index < options.flightIds.size(); ++index)
            if (options.flightIds.indexOf(options.flightIds[index]) < index)
                usage(QString("compare: flight %1 is given twice").arg(options.flightIds[index]));
        if (!options.channel)
            usage("compare needs the channel: --channel CH");
        if (line.output.file.isEmpty())
            usage("compare needs the output file: -o FILE.csv");
        // Refuses offsets for flights that are not compared, since they would be ignored.
        for (const auto& [id, seconds] : options.offsets)
            if (!options.flightIds.contains(id))
                usage(QString("flight %1 is shifted by %2 s, but it is not among those compared").arg(id).arg(seconds));
        break;
    case Command::Calibrate:
        if (!options.calibrated)
            usage("calibrate needs the channel: adc16, adc0, ... (vantrel-cli calibration lists them)");
        break;
    default:
        break;
    }
}

// Any other command is not handled here and gives ExitUsage.
int runAnalysisCommand(const CommandLine& line, TerminalDisplay& display, std::ostream& results)
{
    switch (line.command) {
    case Command::Stats:
        return stats(line, display, results);
    case Command::Phases:
        return phases(line, results);
    case Command::Compare:
        return compare(line, results);
    case Command::Calibration:
        return listCalibration(line, results);
    case Command::Calibrate:
        return calibrate(line, results);
    default:
        return ExitUsage;
    }
}

} // namespace vantrel::cli
