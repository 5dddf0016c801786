// Elapsed time as every window and the command line show it: h:mm:ss, the
// hours not bounded.
#pragma once

#include <QString>

namespace vantrel {

enum class ElapsedDigits { Seconds, HundredthsWhenNotWhole, Hundredths };

// "0:00:39", "91:01:15"; with HundredthsWhenNotWhole "0:00:01.26"; with
// Hundredths "0:00:39.00" too, for times shown beside such. A
// negative time (cursor B before A) gets a minus: "-0:01:30.50".
// Cut, not rounded, to the last digit shown: a clock shows a second once it
// has passed, so a flight of 1.5 s lasts "0:00:01" wherever it is shown, and
// no record's time is shown later than its flight's duration.
QString elapsedText(double seconds, ElapsedDigits digits = ElapsedDigits::HundredthsWhenNotWhole);

} // namespace vantrel
