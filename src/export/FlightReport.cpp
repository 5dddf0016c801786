/*
 * flightReport gathers the figures for one record range into a FlightReport: the summary, the
 * altitude and climb curves sliced to the range, the GPS positions, per-channel statistics, and
 * the take-off record and time. addTrackMap may then add a tile-map picture of the track.
 * renderFlightReport lays a single page out in millimetres through Page and the draw helpers.
 * writeFlightReportPdf renders into memory and only then writes the bytes through AtomicFile, so
 * the intended order is flightReport, optionally addTrackMap, then rendering.
 */
#include "FlightReport.h"

#include "AtomicFile.h"
#include "analysis/Alignment.h"
#include "analysis/DerivedChannels.h"
#include "analysis/FlightTrack.h"
#include "analysis/ShownChannel.h"
#include "analysis/Statistics.h"
#include "common/DecimalText.h"
#include "common/Errors.h"
#include "data/FlightSeries.h"
#include "map/MapPainter.h"
#include "map/TileSource.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace vantrel {

namespace {

// The page is laid out in millimetres on A4 less its margins and scaled to
// the device's paintable area.
constexpr double PageWidthMm = 180;
// 297 - 2 * 15 = 267 and 210 - 2 * 15 = 180: A4 less MarginMm on each side.
constexpr double PageHeightMm = 267;
constexpr double MarginMm = 15;
// Converts typographic points to millimetres: 10 pt is about 3.53 mm.
constexpr double MmPerPoint = 25.4 / 72;
// About 111195 m per degree of latitude; drawTrack uses it for the scale bar.
constexpr double MetresPerDegree = 6371008.8 * M_PI / 180; // along a meridian
constexpr int PdfResolution = 300;
// The GPS panel's frame, and the pixels of its map: about 150 dpi.
constexpr double TrackPanelWidthMm = 84;
constexpr double TrackPanelHeightMm = 79;
// 6 pixels per millimetre is about 152 dpi.
constexpr double MapPixelsPerMm = 6;
constexpr double MapAttributionMm = 4;
// The time addTrackMap allows trackMapPicture for map tiles.
constexpr int ReportTileWaitMs = 5000;

// Shown wherever a figure or text is absent.
const QString NoValue = QStringLiteral("–");
const QColor Ink(0x20, 0x20, 0x20);
const QColor Faint(0x70, 0x70, 0x70);
const QColor GridColour(0xdd, 0xdd, 0xdd);
const QColor AltitudeColour(0x1f, 0x5f, 0xbf);
const QColor VarioColour(0xc0, 0x50, 0x10);
const QColor TrackLineColour(0x20, 0x20, 0x80);
const QColor StartColour(0x10, 0x90, 0x30);
const QColor EndColour(0xc0, 0x10, 0x10);

// Marks a missing value: the plots break their lines at it and the track skips it.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

template <typename Values>
std::span<const double> span(const Values& values)
{
    // A view over the container's own storage; it stays valid only while that container lives
    // unchanged.
    return {values.data(), static_cast<std::size_t>(values.size())};
}

// The channels' figures over the range, calibrated.
std::vector<ChannelSummary> channelSummaries(const FlightSeries& series, const ExportRange& range,
                                             const Calibration& calibration)
{
    std::vector<ChannelSummary> summaries;
    for (const ChannelSeries& channel : series.channels) {
        // Statistics over the inclusive record range; a figure with no value becomes NaN in the
        // summary.
        const ChannelStatistics figures =
            channelStatistics(span(channel.values), range.SelStartRecord, range.SelEndRecord);
        summaries.push_back({calibration.nameOf(channel.channel), calibration[channel.channel].unit,
                             figures.minimum.value_or(NaN), figures.maximum.value_or(NaN), figures.mean.value_or(NaN),
                             channelDecimals(calibration, channel.channel)});
    }
    return summaries;
}

QString number(double value, int decimals) { return decimalText(value, decimals); }

QString figure(const std::optional<double>& value, int decimals, const QString& unit)
{
    // With a value the unit follows after one space, and an empty unit adds nothing; without a
    // value the result is NoValue.
    return value ? number(*value, decimals) + (unit.isEmpty() ? QString() : " " + unit) : NoValue;
}

QString utcText(const QDateTime& time)
{
    // An invalid time, such as an unknown download time, shows as NoValue.
    return time.isValid() ? time.toUTC().toString("yyyy-MM-dd HH:mm:ss") + " UTC" : NoValue;
}

QString distanceText(const std::optional<double>& metres)
{
    if (!metres)
        return NoValue;
    // From 1000 m up the distance is in km with two decimals (1500 gives 1.50 km); below that it
    // is whole metres.
    return *metres >= 1000 ? number(*metres / 1000, 2) + " km" : number(*metres, 0) + " m";
}

// A tick step of 1, 2 or 5 times a power of ten giving about `ticks` ticks.
double niceStep(double span, int ticks)
{
    // For span 37 and 5 ticks, raw is 7.4 and magnitude 1; 7.4 is above 5, so the step is 10. For
    // span 23, raw 4.6 gives 5.
    const double raw = span / ticks;
    const double magnitude = std::pow(10, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (raw <= m * magnitude)
            return m * magnitude;
    return 10 * magnitude;
}

double timeStep(double span)
{
    // The first step that splits the span into at most seven parts: 600 s gives 120. Spans over
    // 21600 * 7 s fall through to 43200.
    for (const double step : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600})
        if (span / step <= 7)
            return step;
    return 43200;
}

// Millimetres to the device's pixels, and the texts in their fonts.
class Page {
public:
    Page(QPainter& painter, double pixelsPerMm) : painter_(painter), scale_(pixelsPerMm) {}

    QPainter& painter() { return painter_; }
    // Every layout figure is in millimetres and passes through here to device pixels.
    double px(double mm) const { return mm * scale_; }
    QRectF rect(double x, double y, double w, double h) const { return {px(x), px(y), px(w), px(h)}; }

    void setFont(double points, bool bold = false)
    {
        QFont font("DejaVu Sans");
        font.setStyleHint(QFont::SansSerif);
        // At 300 dpi the scale is about 11.81 px/mm, so 10 pt becomes about 42 px; the size never
        // drops below 1 pixel.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(px(points * MmPerPoint)))));
        font.setBold(bold);
        // A letter spacing turns the ligatures off, so that readers find "fl"
        // and "ff" in the text; a 64th of a pixel is not seen.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
        painter_.setFont(font);
    }

    // Text in a box of millimetres, cut with "…" when it does not fit.
    void text(double x, double y, double w, double h, const QString& text, Qt::Alignment align = Qt::AlignLeft,
              const QColor& colour = Ink)
    {
        const QRectF box = rect(x, y, w, h);
        painter_.setPen(colour);
        // The elision width is the box width truncated to whole pixels.
        const QString shown = painter_.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(box.width()));
        // Vertical centring and a single line are always added to the caller's horizontal
        // alignment.
        painter_.drawText(box, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }

    // Text in `lines` lines of a box of millimetres, broken at a blank where
    // one is; the last line cut with "…" when the text goes on.
    void wrappedText(double x, double y, double w, double lineHeight, const QString& text, int lines,
                     const QColor& colour = Ink)
    {
        constexpr qsizetype LongestShown = 2000; // far more than a few lines hold
        const QFontMetrics metrics = painter_.fontMetrics();
        const int width = static_cast<int>(px(w));
        // Capping the text bounds the width measuring below.
        QString rest = text.left(LongestShown);
        for (int line = 0; line < lines && !rest.isEmpty(); ++line) {
            qsizetype end = rest.size();
            // Only lines before the last are broken; the last gets the whole rest, and text() cuts
            // it with "…".
            if (line + 1 < lines && metrics.horizontalAdvance(rest) > width) {
                // The longest start that fits, found by halving.
                qsizetype fits = 0, tooLong = rest.size();
                // The loop keeps fits as a prefix length that fits and tooLong as one that does
                // not; it ends with fits as the longest fitting prefix.
                while (tooLong - fits > 1) {
                    const qsizetype middle = (fits + tooLong) / 2;
                    (metrics.horizontalAdvance(rest.left(middle)) <= width ? fits : tooLong) = middle;
                }
                // The search starts at index fits, so a blank just past the fitting prefix is
                // found too. A blank at 0 would give an empty line, so without a later one the
                // word is cut at fits, at least one character, so the loop always advances.
                const qsizetype blank = rest.lastIndexOf(' ', fits);
                end = blank > 0 ? blank : std::max<qsizetype>(fits, 1);
            }
            this->text(x, y + line * lineHeight, w, lineHeight, rest.left(end), Qt::AlignLeft, colour);
            // trimmed() drops the blank that was broken at, so the next line does not start with
            // it.
            rest = rest.mid(end).trimmed();
        }
    }

    QPen pen(const QColor& colour, double widthMm) const
    {
        QPen pen(colour, px(widthMm));
        // Flat caps end the grid lines and scale bar exactly at their coordinates.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    }

private:
    QPainter& painter_;
    double scale_;
};

void heading(Page& page, double y, const QString& text, double x = 0, double w = PageWidthMm)
{
    page.setFont(10, true);
    page.text(x, y, w, 5, text);
}

void drawIdentity(Page& page, const FlightReport& report, double y)
{
    const FlightIdentity& identity = report.identity;
    page.setFont(16, true);
    page.text(0, y, 140, 9, identity.title.isEmpty() ? QString("Flight report") : "Flight report: " + identity.title);
    page.setFont(8);
    page.text(140, y, 40, 9, "Vantrel", Qt::AlignRight, Faint);

    const auto orNone = [](const QString& text) { return text.trimmed().isEmpty() ? NoValue : text; };
    const ExportRange& range = report.range;
    // The range counts as the whole flight only when it runs from record 0 to the last record.
    const bool whole = range.SelStartRecord == 0 && range.SelEndRecord + 1 == report.flightRecords;
    // The take-off time is shown only when a clock time was worked out; otherwise just its record.
    const QString takeoff = report.takeoffUtc
        ? QString("%1 (record %2)").arg(utcText(*report.takeoffUtc)).arg(report.takeoffRecord)
        : QString("record %1").arg(report.takeoffRecord);
    const QList<std::pair<QString, QString>> left = {
        {"Logger serial", QString::number(identity.loggerSerial).rightJustified(3, '0')},
        {"Flight number", QString::number(identity.flightNumber)},
        {"Downloaded", utcText(identity.downloaded)},
        {"Take-off", takeoff},
        {"Records", QString("%1 to %2 of %3%4")
                        .arg(range.SelStartRecord)
                        .arg(range.SelEndRecord)
                        .arg(report.flightRecords)
                        .arg(whole ? " (whole flight)" : "")},
    };
    const QList<std::pair<QString, QString>> right = {
        {"Pilot", orNone(identity.pilot.pilot)},
        {"Glider type", orNone(identity.pilot.gliderType)},
        {"Registration", orNone(identity.pilot.gliderId)},
        {"Note", orNone(identity.note.simplified())},
    };
    constexpr double Row = 4.8;
    const double top = y + 11;
    for (qsizetype i = 0; i < left.size(); ++i) {
        page.setFont(9);
        page.text(0, top + i * Row, 27, Row, left[i].first, Qt::AlignLeft, Faint);
        page.text(27, top + i * Row, 70, Row, left[i].second);
    }
    for (qsizetype i = 0; i < right.size(); ++i) {
        page.setFont(9);
        page.text(100, top + i * Row, 24, Row, right[i].first, Qt::AlignLeft, Faint);
        // The note, last, has the row below it too: never cut off at once.
        const bool note = i + 1 == right.size();
        page.wrappedText(124, top + i * Row, 56, Row, right[i].second, note ? 2 : 1);
    }
}

void drawSummary(Page& page, const ReportSummary& summary, double y)
{
    heading(page, y, "Summary");
    const QList<std::pair<QString, QString>> figures = {
        {"Duration", summary.durationS ? elapsedText(*summary.durationS) : NoValue},
        {"Records", figure(summary.records, 0, {})},
        {"Interval", summary.intervalS ? QString::number(*summary.intervalS) + " s" : NoValue},
        {"Max altitude", figure(summary.maxAltitudeM, 1, "m")},
        {"Min altitude", figure(summary.minAltitudeM, 1, "m")},
        {"Distance", distanceText(summary.distanceM)},
        {"Max climb", figure(summary.maxClimbMs, 1, "m/s")},
        {"Max sink", figure(summary.maxSinkMs, 1, "m/s")},
        {"Max ground speed", figure(summary.maxGroundSpeedKmh, 1, "km/h")},
        {"Glide ratio", figure(summary.glideRatio, 1, {})},
    };
    constexpr int Columns = 3;
    // Ten figures in rows of three make four rows of 9.5 mm, ending at 38 + 6 + 38 = 82 mm, just
    // above the altitude plot at 83.
    constexpr double Column = PageWidthMm / Columns;
    constexpr double Row = 9.5;
    for (qsizetype i = 0; i < figures.size(); ++i) {
        const double x = static_cast<double>(i % Columns) * Column;
        // Figure 4 goes to column 1 of row 1: x = 60 mm, top = y + 15.5 mm.
        const double top = y + 6 + static_cast<double>(i / Columns) * Row;
        page.setFont(8);
        page.text(x, top, Column, 4, figures[i].first, Qt::AlignLeft, Faint);
        page.setFont(11, true);
        page.text(x, top + 4, Column, 5.5, figures[i].second);
    }
}

// A value over time in a frame with a grid, labelled axes, and the curve
// reduced to the lowest and highest value of each pixel column. The curve
// breaks only at a record without a value: a short range has fewer records
// than the plot has columns, and the columns between them are joined. With
// record 0's clock time the time axis reads clock time (UTC), its ticks on
// whole clock steps, as the analysis window's does.
void drawTimePlot(Page& page, double x, double y, double w, double h, const QString& title,
                  const QVector<double>& seconds, const QVector<double>& values, const QColor& colour,
                  const std::optional<QDateTime>& firstRecordUtc)
{
    heading(page, y, title, x, w);
    // The UTC seconds of the day at record 0: 13:05:30 gives 47130.
    const double clockOffset = firstRecordUtc ? firstRecordUtc->toUTC().time().msecsSinceStartOfDay() / 1000.0 : 0;
    if (firstRecordUtc) {
        page.setFont(7);
        page.text(x, y, w, 5, "time (UTC)", Qt::AlignRight, Faint);
    }
    constexpr double LabelWidth = 14, LabelHeight = 4.5, TitleHeight = 6;
    // The frame leaves 14 mm for the value labels on the left, 6 mm for the title and 4.5 mm for
    // the time labels below.
    const QRectF frame = page.rect(x + LabelWidth, y + TitleHeight, w - LabelWidth, h - TitleHeight - LabelHeight);
    QPainter& painter = page.painter();
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    // Only finite values set the scale, so records without a value do not pull it to NaN.
    for (const double value : values) {
        if (std::isfinite(value)) {
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    const auto drawFrame = [&] {
        painter.setPen(page.pen(Faint, 0.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    };
    // With no finite value or no times there is nothing to scale, so only the frame and "no
    // values" are drawn.
    if (lowest > highest || seconds.isEmpty()) {
        drawFrame();
        page.setFont(9);
        page.text(x + LabelWidth, y + TitleHeight, w - LabelWidth, h - TitleHeight - LabelHeight, "no values",
                  Qt::AlignHCenter, Faint);
        return;
    }
    // A flat curve is widened by 1 each way so that the scale has height.
    if (lowest == highest) {
        lowest -= 1;
        highest += 1;
    }
    const double valueStep = niceStep(highest - lowest, 5);
    // A 5% margin each side: 100..200 becomes 95..205.
    const double margin = (highest - lowest) / 20;
    lowest -= margin;
    highest += margin;
    const double first = seconds.front();
    // Keeping last at least one second after first stops xOf dividing by zero for a single record.
    const double last = std::max(seconds.back(), first + 1);
    const auto xOf = [&](double s) { return frame.left() + (s - first) / (last - first) * frame.width(); };
    const auto yOf = [&](double v) { return frame.bottom() - (v - lowest) / (highest - lowest) * frame.height(); };

    page.setFont(7);
    const int decimals = decimalsOfStep(valueStep);
    // Lines run from the first multiple of the step inside the range: 95..205 with step 20 gives
    // 100, 120, ..., 200.
    for (double v = std::ceil(lowest / valueStep) * valueStep; v <= highest; v += valueStep) {
        // Comparing against half a step catches zero despite rounding error in the repeated
        // additions, and draws that line darker.
        painter.setPen(page.pen(std::abs(v) < valueStep / 2 ? Faint : GridColour, 0.15));
        painter.drawLine(QPointF(frame.left(), yOf(v)), QPointF(frame.right(), yOf(v)));
        // The line's pixel position is turned back into millimetres, and the 4 mm label box is set
        // 2 mm higher so it is centred on the line.
        page.text(x, yOf(v) / page.px(1) - 2, LabelWidth - 1.5, 4, number(v, decimals), Qt::AlignRight, Faint);
    }
    const double step = timeStep(last - first);
    constexpr double SecondsPerDay = 24 * 3600;
    // The offset puts the ticks on whole clock steps. With clockOffset 47130, first 0 and step 60,
    // the first tick is at 47160 - 47130 = 30 s, labelled from 47160 seconds of the day.
    for (double s = std::ceil((first + clockOffset) / step) * step - clockOffset; s <= last; s += step) {
        painter.setPen(page.pen(GridColour, 0.15));
        painter.drawLine(QPointF(xOf(s), frame.top()), QPointF(xOf(s), frame.bottom()));
        // fmod wraps the label past midnight back to the start of the day.
        const double shown = firstRecordUtc ? std::round(std::fmod(s + clockOffset, SecondsPerDay)) : s;
        page.text(xOf(s) / page.px(1) - 12, y + h - LabelHeight, 24, LabelHeight, elapsedText(shown),
                  Qt::AlignHCenter, Faint);
    }
    drawFrame();

    // One bucket per device pixel of the frame width, with at least one.
    const int columns = std::max(1, static_cast<int>(frame.width()));
    std::vector<double> low(static_cast<std::size_t>(columns), NaN), high(static_cast<std::size_t>(columns), NaN);
    std::vector<bool> startsLine(static_cast<std::size_t>(columns), false);
    bool broken = true;
    for (qsizetype i = 0; i < values.size() && i < seconds.size(); ++i) {
        if (!std::isfinite(values[i])) {
            broken = true;
            continue;
        }
        const auto column = static_cast<std::size_t>(
            std::clamp(static_cast<int>((seconds[i] - first) / (last - first) * (columns - 1)), 0, columns - 1));
        // A gap starts a new piece only when it falls into a column that is still empty; a gap
        // within a column already filled is joined.
        if (broken && std::isnan(low[column]))
            startsLine[column] = true;
        broken = false;
        // Each column keeps the lowest and highest value of the records that land in it.
        low[column] = std::isnan(low[column]) ? values[i] : std::min(low[column], values[i]);
        high[column] = std::isnan(high[column]) ? values[i] : std::max(high[column], values[i]);
    }
    QPainterPath curve;
    for (std::size_t column = 0; column < low.size(); ++column) {
        if (std::isnan(low[column]))
            continue;
        const double at = frame.left() + static_cast<double>(column) * frame.width() / std::max(1, columns - 1);
        // Each column is a vertical stroke from high to low. lineTo from the previous column's low
        // joins the strokes, so empty columns between values are bridged.
        if (startsLine[column])
            curve.moveTo(at, yOf(high[column]));
        else
            curve.lineTo(at, yOf(high[column]));
        curve.lineTo(at, yOf(low[column]));
    }
    painter.setPen(page.pen(colour, 0.35));
    painter.drawPath(curve);
}

// The track at equal metres per pixel, start and end marked, with a scale.
void drawTrack(Page& page, const FlightReport& report, double x, double y, double w, double h)
{
    heading(page, y, "GPS track", x, w);
    const QRectF frame = page.rect(x, y + 6, w, h - 6);
    QPainter& painter = page.painter();
    painter.setPen(page.pen(Faint, 0.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    // A prepared map picture takes the place of the plain line drawing, leaving MapAttributionMm
    // below it for the attribution.
    if (!report.trackMap.isNull()) {
        const QRectF mapFrame = page.rect(x, y + 6, w, h - 6 - MapAttributionMm);
        painter.drawImage(mapFrame, report.trackMap);
        painter.drawRect(mapFrame);
        page.setFont(6.5);
        page.text(x, y + h - MapAttributionMm, w, MapAttributionMm, report.mapAttribution, Qt::AlignRight, Faint);
        return;
    }
    // fitTrack is given a series holding only the positions, since the report keeps nothing else.
    FlightSeries positions;
    positions.latitude = report.latitude;
    positions.longitude = report.longitude;
    const std::optional<TrackFrame> fitted =
        fitTrack(positions, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
    // An empty latitude list means no GPS channel at all; a non-empty one without a fit means no
    // position was fixed.
    if (!fitted) {
        page.setFont(9);
        page.text(x, y + 6, w, h - 6, report.latitude.isEmpty() ? "no GPS recorded" : "no GPS fix", Qt::AlignHCenter,
                  Faint);
        return;
    }
    const auto at = [&](qsizetype r) {
        // Longitude maps linearly to x and latitude to y, with north at the top.
        return QPointF(frame.left() + (report.longitude[r] - fitted->lonLower) / (fitted->lonUpper - fitted->lonLower)
                           * frame.width(),
                       frame.bottom() - (report.latitude[r] - fitted->latLower) / (fitted->latUpper - fitted->latLower)
                           * frame.height());
    };
    QPainterPath track;
    bool drawing = false;
    QPointF lastDrawn;
    // start and end are the first and last records with a position.
    std::optional<qsizetype> start, end;
    for (qsizetype r = 0; r < report.latitude.size(); ++r) {
        if (std::isnan(report.latitude[r])) {
            drawing = false;
            continue;
        }
        if (!start)
            start = r;
        end = r;
        const QPointF point = at(r);
        // Points closer than a quarter pixel add nothing to the line.
        if (drawing && std::abs(point.x() - lastDrawn.x()) + std::abs(point.y() - lastDrawn.y()) < 0.25)
            continue;
        if (drawing)
            track.lineTo(point);
        else
            track.moveTo(point);
        lastDrawn = point;
        drawing = true;
    }
    // The last position is added even if it was skipped as too close, so the line reaches the end
    // mark.
    track.lineTo(at(*end));
    painter.setPen(page.pen(TrackLineColour, 0.3));
    painter.drawPath(track);

    page.setFont(7, true);
    const double marker = page.px(1.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(StartColour);
    painter.drawEllipse(at(*start), marker, marker);
    painter.setBrush(EndColour);
    // The end is marked by a square of 2.4 mm, the start by a circle of radius 1.2 mm.
    painter.drawRect(QRectF(at(*end) - QPointF(marker, marker), QSizeF(2 * marker, 2 * marker)));
    painter.setBrush(Qt::NoBrush);
    // Start to the right of its mark, end to the left, so that a flight
    // back to its start keeps both words.
    page.text(at(*start).x() / page.px(1) + 1.8, at(*start).y() / page.px(1) - 2, 12, 4, "start", Qt::AlignLeft,
              StartColour);
    page.text(at(*end).x() / page.px(1) - 13.8, at(*end).y() / page.px(1) - 2, 12, 4, "end", Qt::AlignRight,
              EndColour);

    // A scale bar of a round length near a quarter of the width.
    const double metresPerPixel = (fitted->latUpper - fitted->latLower) * MetresPerDegree / frame.height();
    // niceStep gives the smallest 1, 2 or 5 times a power of ten not below a quarter of the width.
    // A quarter width of 1529 m gives a 2000 m bar.
    const double metres = niceStep(frame.width() / 4 * metresPerPixel, 1);
    const double length = metres / metresPerPixel;
    const QPointF left(frame.left() + page.px(3), frame.bottom() - page.px(3));
    painter.setPen(page.pen(Ink, 0.3));
    painter.drawLine(left, left + QPointF(length, 0));
    page.setFont(7);
    // A bar of 1000 m or more is a whole number of thousands, so km with no decimals shows it
    // exactly, 2000 as "2 km". The box reaches 20 mm past the bar to make room for the label.
    page.text(left.x() / page.px(1), left.y() / page.px(1) - 4.5, length / page.px(1) + 20, 4,
              metres >= 1000 ? number(metres / 1000, 0) + " km" : number(metres, 0) + " m", Qt::AlignLeft, Ink);
}

void drawChannelTable(Page& page, const std::vector<ChannelSummary>& channels, double x, double y, double w)
{
    heading(page, y, "Recorded channels", x, w);
    // The columns take these fractions of w, which add up to 1.
    const QList<std::pair<QString, double>> columns = {{"channel", 0.34}, {"unit", 0.12}, {"min", 0.18},
                                                       {"max", 0.18},     {"mean", 0.18}};
    constexpr double Row = 4.6;
    const auto row = [&](double top, const QStringList& cells, const QColor& colour) {
        double left = x;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const double width = columns[c].second * w;
            // A 1 mm gap separates the columns; names and units are left-aligned, numbers
            // right-aligned.
            page.text(left, top, width - 1, Row, cells[c], c < 2 ? Qt::AlignLeft : Qt::AlignRight, colour);
            left += width;
        }
    };
    double top = y + 6;
    page.setFont(8, true);
    QStringList titles;
    for (const auto& column : columns)
        titles << column.first;
    row(top, titles, Faint);
    page.painter().setPen(page.pen(GridColour, 0.2));
    page.painter().drawLine(QPointF(page.px(x), page.px(top + Row)), QPointF(page.px(x + w), page.px(top + Row)));
    page.setFont(8);
    for (const ChannelSummary& channel : channels) {
        top += Row;
        // The mean is shown with one decimal more than min and max.
        row(top,
            {channel.name, channel.unit, number(channel.minimum, channel.decimals),
             number(channel.maximum, channel.decimals), number(channel.mean, channel.decimals + 1)},
            Ink);
    }
    // With no channels, the note goes on the first row under the titles.
    if (channels.empty()) {
        page.text(x, top + Row, w, Row, "no channel recorded", Qt::AlignLeft, Faint);
    }
}

} // namespace

FlightReport flightReport(const FlightData& flight, const ExportRange& range, const Calibration& calibration,
                          const DerivedWindows& windows, const FlightIdentity& identity,
                          const std::optional<FlightClock>& clock, const std::optional<std::int32_t>& pilotsTakeoff)
{
    // The range is checked before anything is sliced, so every from/count below lies inside the
    // series.
    if (range.SelStartRecord < 0 || range.SelStartRecord > range.SelEndRecord
        || range.SelEndRecord > flight.LastRecordIndex)
        throw RangeCheckError();
    const FlightSeries series = buildFlightSeries(flight, calibration);
    FlightReport report;
    report.identity = identity;
    report.clock = clock;
    report.range = range;
    report.flightRecords = series.recordCount();
    const qsizetype from = range.SelStartRecord;
    // The range is inclusive: records 100..199 count 100.
    const qsizetype count = range.SelEndRecord - range.SelStartRecord + 1;
    ReportSummary& summary = report.summary;
    summary.records = static_cast<double>(count);
    summary.intervalS = series.intervalSeconds();
    // 100 records at 0.1 s last 10 s.
    summary.durationS = static_cast<double>(count) * series.intervalSeconds();
    report.seconds = series.seconds.mid(from, count);
    const std::int32_t first = range.SelStartRecord;
    const std::int32_t last = range.SelEndRecord;
    const DerivedSeries derived = deriveChannels(series, windows);
    if (const ChannelSeries* altitude = series.find(AltitudeChannel)) {
        report.altitudeTitle = calibration.titleOf(AltitudeChannel);
        report.altitude = altitude->values.mid(from, count);
        // Altitude figures in metres, and the climb rate with them, are taken only when the series
        // has altitude in metres.
        if (!series.altitudeMetres.isEmpty()) {
            const ChannelStatistics heights = channelStatistics(span(series.altitudeMetres), first, last);
            summary.minAltitudeM = heights.minimum;
            summary.maxAltitudeM = heights.maximum;
            const ChannelStatistics climb = channelStatistics(derived.vario, first, last);
            summary.maxClimbMs = climb.maximum;
            summary.maxSinkMs = climb.minimum;
            report.vario = QVector<double>(derived.vario.begin() + from, derived.vario.begin() + from + count);
        }
    }
    if (series.hasGps) {
        // Both lists are filled with NaN for the whole range, so records without a fix stay NaN
        // and break the drawn track.
        report.latitude = report.longitude = QVector<double>(count, NaN);
        for (const TrackPoint& point : buildTrack(flight, range, calibration, clock).points) {
            // Track points are indexed relative to the range start, so each record lands in the
            // slice.
            report.latitude[point.record - from] = point.position.latitude;
            report.longitude[point.record - from] = point.position.longitude;
        }
        // Distance, ground speed and glide ratio come from the full series, limited to
        // first..last.
        summary.distanceM = rangeDistanceMetres(span(series.latitude), span(series.longitude), first, last);
        summary.maxGroundSpeedKmh = channelStatistics(derived.groundSpeed, first, last).maximum;
        summary.glideRatio = rangeGlideRatio(span(series.altitudeMetres), span(series.latitude),
                                             span(series.longitude), first, last);
    }
    report.channels = channelSummaries(series, range, calibration);
    report.takeoffRecord = takeoffRecord(series, derived, pilotsTakeoff);
    if (clock) {
        report.takeoffUtc = clockTimeOfRecord(*clock, report.takeoffRecord, series.rateCode);
        // Record 0's clock time lets the time plots label clock time.
        report.firstRecordUtc = clockTimeOfRecord(*clock, 0, series.rateCode);
    }
    return report;
}

void addTrackMap(FlightReport& report, TileSource& tiles)
{
    QPolygonF points;
    // Only records with a position go into the map.
    for (qsizetype r = 0; r < report.latitude.size(); ++r)
        if (!std::isnan(report.latitude[r]))
            points << worldPoint(report.latitude[r], report.longitude[r]);
    // Without positions, or with the map turned off, the report keeps no picture and drawTrack
    // draws the plain track.
    if (points.isEmpty() || !tiles.showsMap())
        return;
    // 84 * 6 = 504 by (79 - 6 - 4) * 6 = 414 pixels: the map frame drawTrack draws into.
    const QSize pixels(static_cast<int>(TrackPanelWidthMm * MapPixelsPerMm),
                       static_cast<int>((TrackPanelHeightMm - 6 - MapAttributionMm) * MapPixelsPerMm));
    report.trackMap = trackMapPicture(points, pixels, tiles, ReportTileWaitMs, nullptr, false);
    report.mapAttribution = tiles.attribution();
}

void renderFlightReport(const FlightReport& report, QPagedPaintDevice& device)
{
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    // The smaller of the two scales fits the whole 180 x 267 mm layout on the device; at 300 dpi
    // that is about 11.81 px/mm.
    const double pixelsPerMm = std::min(device.width() / PageWidthMm, device.height() / PageHeightMm);
    Page page(painter, pixelsPerMm);
    // The sections stack downward in millimetres: identity at 0, summary at 38, altitude 83 to
    // 135, climb 139 to 183, then the track and the table side by side from 188. 188 + 79 = 267,
    // the page height.
    drawIdentity(page, report, 0);
    drawSummary(page, report.summary, 38);
    drawTimePlot(page, 0, 83, PageWidthMm, 52, report.altitudeTitle.isEmpty() ? QString("altitude") : report.altitudeTitle,
                 report.seconds, report.altitude, AltitudeColour, report.firstRecordUtc);
    drawTimePlot(page, 0, 139, PageWidthMm, 44, "climb rate [m/s]", report.seconds, report.vario, VarioColour,
                 report.firstRecordUtc);
    drawTrack(page, report, 0, 188, TrackPanelWidthMm, TrackPanelHeightMm);
    drawChannelTable(page, report.channels, 90, 188, 90);
}

void writeFlightReportPdf(const QString& path, const FlightReport& report)
{
    QBuffer pdf;
    // Rendering into memory first means a failure while rendering never touches the target file.
    pdf.open(QIODevice::WriteOnly);
    {
        // The block ends before the buffer is read, so the writer is gone and the painter that
        // renderFlightReport ended has finished the document.
        QPdfWriter writer(&pdf);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm), QPageLayout::Millimeter));
        writer.setResolution(PdfResolution);
        writer.setCreator("Vantrel");
        writer.setTitle(report.identity.title.isEmpty() ? QString("Flight report")
                                                        : "Flight report: " + report.identity.title);
        renderFlightReport(report, writer);
    }
    AtomicFile output(path);
    // AtomicFile replaces the target only at commit, so an earlier report stays if writing fails.
    output.write(std::string_view(pdf.data().constData(), static_cast<std::size_t>(pdf.data().size())));
    output.commit();
}

} // namespace vantrel
