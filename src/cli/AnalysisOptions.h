// What stats, compare, calibration and calibrate take from the command line,
// and the checks of their values.
#pragma once

#include "analysis/Alignment.h"
#include "analysis/DerivedChannels.h"
#include "data/ChannelValues.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace vantrel::cli {

// A recorded channel or a derived one.
using AnyChannel = std::variant<RecordChannel, DerivedChannel>;

struct AnalysisOptions {
    std::optional<double> varioWindowSeconds; // --vario-window
    std::optional<double> glideWindowSeconds; // --glide-window
    std::optional<AnyChannel> histogram; // stats --histogram
    std::optional<double> binWidth;      // stats --bin
    QList<std::int64_t> flightIds;       // compare
    std::optional<AnyChannel> channel;   // compare --channel
    Alignment alignment = Alignment::Start;
    QList<std::pair<std::int64_t, double>> offsets; // compare --offset ID=SECONDS
    std::optional<RecordChannel> calibrated;         // calibrate CHANNEL
    std::optional<QString> name;
    std::optional<QString> unit;
    std::optional<double> gain;
    std::optional<double> offset;
    bool reset = false;

    // The lengths the options give, the others as the analysis window keeps
    // them in the settings file.
    DerivedWindows windows() const;
};

// The command line's name of a recorded channel: "adc16", "temperature".
QString recordChannelName(RecordChannel channel);
QString channelName(const AnyChannel& channel);

// Throw UsageError naming the option and what it takes.
RecordChannel parseRecordChannel(const QString& option, const QString& text);
AnyChannel parseAnyChannel(const QString& option, const QString& text);
double parseDecimal(const QString& option, const QString& text);
double parsePositive(const QString& option, const QString& text);
Alignment parseAlignment(const QString& option, const QString& text);
std::int64_t parseFlightId(const QString& text);
// "5=7.5", "5=-2".
std::pair<std::int64_t, double> parseFlightOffset(const QString& option, const QString& text);

} // namespace vantrel::cli
