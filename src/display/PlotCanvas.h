// A classic GDI-style drawing surface over a QImage: a pen that remembers its
// position, plain 1-pixel lines that leave out their end point (so a chain of
// line-tos sets every joint once), opaque text. Pixels outside the image are
// clipped. Images should be QImage::Format_RGB32 (see newPlotImage).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

namespace vantrel {

constexpr QRgb PlotWhite = 0xFFFFFFFF;
constexpr QRgb PlotBlack = 0xFF000000;
constexpr QRgb PlotBlue = 0xFF0000FF;

QImage newPlotImage(int width, int height);

class PlotCanvas {
public:
    explicit PlotCanvas(QImage& image) : image_(image) {}

    void fillWhite();
    // Black text, its cell's top-left corner at (x, y), on an opaque white box.
    void textOut(int x, int y, const QString& text);

    void setPenColor(QRgb color) { penColor_ = color; }
    void moveTo(QPoint point) { pen_ = point; }
    // From the pen to the point, end point not drawn; the pen stays there.
    // Returns the area whose pixels it may have set (empty when none).
    QRect lineTo(QPoint point);
    QPoint penPosition() const { return pen_; }
    int imageWidth() const { return image_.width(); }

private:
    void setPixel(int x, int y);

    QImage& image_;
    QPoint pen_{0, 0};
    QRgb penColor_ = PlotBlack;
};

} // namespace vantrel
