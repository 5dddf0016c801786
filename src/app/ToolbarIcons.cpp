/*
 * Paints each toolbar picture with QPainter onto a transparent 16 x 16 image and makes it into an
 * icon. drawn picks the painting routine for the picture; toolbarIcon uses the drawn image for the
 * normal and active states and a grey copy of it for the disabled state. Each routine relies on
 * the painter's current pen and brush, so it sets them before every shape.
 */
#include "ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vantrel {

namespace {

void drawPrinter(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // With a one-pixel pen, drawRect covers one pixel more than its width and height, so this
    // rectangle spans x 4 to 12 and y 1 to 6.
    p.drawRect(4, 1, 8, 5); // paper going in
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(1, 6, 14, 6); // body
    p.setBrush(Qt::white);
    p.drawRect(3, 10, 10, 5); // paper coming out
    p.drawLine(5, 12, 11, 12);
    p.setPen(QColor(0, 160, 0));
    p.drawPoint(13, 8);
}

void drawDocumentIntoDiskette(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(5, 5, 10, 10); // diskette
    p.setBrush(Qt::white);
    p.drawRect(7, 5, 6, 4); // label
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(8, 12, 4, 3); // shutter
    p.setBrush(Qt::white);
    p.drawRect(0, 0, 6, 8); // document
    p.drawLine(2, 2, 4, 2);
    p.drawLine(2, 4, 4, 4);
    p.setPen(QColor(192, 0, 0));
    p.drawLine(3, 10, 3, 13); // arrow into the diskette
    p.drawLine(3, 13, 5, 13);
    p.drawLine(4, 12, 4, 14);
}

void drawComputer(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(2, 0, 12, 10); // monitor
    p.setBrush(QColor(0, 128, 128));
    p.drawRect(4, 2, 8, 6); // screen
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(6, 11, 4, 1); // stand
    p.drawRect(1, 13, 14, 2); // keyboard
}

void drawQuestionMark(QPainter& p)
{
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(255, 255, 192));
    p.drawEllipse(0, 0, 15, 15);
    // A pixel size, unlike a point size, keeps the mark inside the 16 pixels on any screen
    // resolution.
    QFont font("Sans Serif");
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    // The text rectangle is the whole image, so the mark is centred in the circle drawn above.
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "?");
}

void drawOpenDoor(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(QColor(255, 255, 160));
    p.drawRect(6, 1, 8, 14); // the light in the doorway
    QPainterPath door; // swung open towards the viewer, hinged on the left
    door.moveTo(6, 1);
    door.lineTo(1, 3);
    door.lineTo(1, 15);
    door.lineTo(6, 15);
    // Closes the outline back to the top of the hinge at (6, 1), so the door is filled as one
    // shape.
    door.closeSubpath();
    p.setBrush(QColor(160, 82, 45));
    p.drawPath(door);
    // Drawn with the black pen still set for the door's outline.
    p.drawPoint(3, 9); // handle
}

void drawChartWithCursors(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // Spans x 0 to 15, the full width of the image, because of the extra pixel a one-pixel pen
    // adds.
    p.drawRect(0, 1, 15, 13); // the plot
    p.setPen(QColor(0, 90, 200));
    p.drawLine(5, 2, 5, 13); // cursor A
    p.setPen(QColor(200, 30, 30));
    p.drawLine(11, 2, 11, 13); // cursor B
    p.setPen(QPen(QColor(0, 128, 0), 1));
    const QPoint trace[] = {{1, 11}, {3, 10}, {5, 8}, {7, 8}, {9, 5}, {11, 4}, {14, 6}};
    // The count must match the seven points in `trace`.
    p.drawPolyline(trace, 7); // a climb between the cursors
}

// A logbook: a bound book with ruled lines and a small wing on its cover.
void drawLogbook(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(QColor(0, 96, 0));
    p.drawRect(2, 0, 12, 15); // cover
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 9, 13); // pages
    p.setPen(QColor(128, 128, 128));
    // Five ruled lines, at y 4, 6, 8, 10 and 12.
    for (int y = 4; y <= 12; y += 2)
        p.drawLine(6, y, 11, y);
    p.setPen(QColor(0, 0, 160));
    p.drawLine(5, 2, 12, 2); // the wing
    p.drawLine(8, 1, 9, 3);
    p.setPen(Qt::black);
    // Four dots, at y 2, 5, 8 and 11.
    for (int y = 2; y <= 13; y += 3)
        p.drawPoint(3, y); // the binding
}

QImage drawn(ToolbarPicture picture)
{
    // Pixels left unpainted stay fully transparent, so the toolbar's own background shows through
    // them.
    QImage image(ToolbarPictureSize, ToolbarPictureSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The switch has one case per picture; a picture without a case would come back as an empty
    // transparent image.
    switch (picture) {
    case ToolbarPicture::Printer: drawPrinter(painter); break;
    case ToolbarPicture::DocumentIntoDiskette: drawDocumentIntoDiskette(painter); break;
    case ToolbarPicture::Computer: drawComputer(painter); break;
    case ToolbarPicture::QuestionMark: drawQuestionMark(painter); break;
    case ToolbarPicture::OpenDoor: drawOpenDoor(painter); break;
    case ToolbarPicture::Logbook: drawLogbook(painter); break;
    case ToolbarPicture::ChartWithCursors: drawChartWithCursors(painter); break;
    }
    return image;
}

// Light grey shades of the picture, its transparency kept.
QImage greyed(QImage image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Squeezes every grey into the upper half of the range, so black becomes 128 and white
            // 255, and the disabled picture reads as a faint version of the normal one.
            const int shade = 128 + qGray(pixel) / 2;
            image.setPixel(x, y, qRgba(shade, shade, shade, qAlpha(pixel)));
        }
    }
    return image;
}

} // namespace

QIcon toolbarIcon(ToolbarPicture picture)
{
    const QImage image = drawn(picture);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    // The active state gets the same image as the normal state, so hovering over a button does not
    // change its picture.
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Active);
    icon.addPixmap(QPixmap::fromImage(greyed(image)), QIcon::Disabled);
    return icon;
}

} // namespace vantrel
