#include "PlotCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vantrel {

namespace {

// About the 11-pixel dialog font the plot was laid out for; unsmoothed, so the
// text stays in plain black and white like the lines around it.
QFont plotFont()
{
    QFont font;
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// round(step * delta / steps), a half going away from the line's start.
int offsetAlong(int step, int delta, int steps)
{
    const std::int64_t magnitude = (2 * std::int64_t{step} * std::abs(delta) + steps) / (2 * std::int64_t{steps});
    return static_cast<int>(delta < 0 ? -magnitude : magnitude);
}

} // namespace

QImage newPlotImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(PlotWhite);
    return image;
}

void PlotCanvas::fillWhite()
{
    image_.fill(PlotWhite);
}

void PlotCanvas::textOut(int x, int y, const QString& text)
{
    QPainter painter(&image_);
    painter.setFont(plotFont());
    const QFontMetrics metrics = painter.fontMetrics();
    painter.fillRect(x, y, metrics.horizontalAdvance(text), metrics.height(), QColor::fromRgb(PlotWhite));
    painter.setPen(QColor::fromRgb(PlotBlack));
    painter.drawText(x, y + metrics.ascent(), text);
}

QRect PlotCanvas::lineTo(QPoint point)
{
    const int dx = point.x() - pen_.x();
    const int dy = point.y() - pen_.y();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int step = 0; step < steps; ++step)
        setPixel(pen_.x() + offsetAlong(step, dx, steps), pen_.y() + offsetAlong(step, dy, steps));
    const QRect pixelAtEachEnd = QRect(pen_, QSize(1, 1)) | QRect(point, QSize(1, 1));
    const QRect touched = steps == 0 ? QRect() : pixelAtEachEnd & image_.rect();
    pen_ = point;
    return touched;
}

void PlotCanvas::setPixel(int x, int y)
{
    if (image_.valid(x, y))
        image_.setPixel(x, y, penColor_);
}

} // namespace vantrel
