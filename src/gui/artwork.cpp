/*
 * Draws the program's icon, a banner and a small like button with QPainter, so the pictures come
 * from code and none is loaded from an image file. The icon is drawn afresh at each size rather
 * than scaled, and the banner shares its film strip and colours. The drawing helpers set the pen
 * and brush they need and don't restore them, so whatever is drawn next must set its own. QPixmap
 * needs the application object to exist before these functions are called.
 */
#include "artwork.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Night(0x12, 0x1a, 0x24);
const QColor Slate(0x24, 0x33, 0x45);
const QColor Amber(0xf2, 0xa5, 0x2b);

// A vertical strip of film: a dark band with sprocket holes down both edges and frames between them.
void drawFilmStrip(QPainter &painter, const QRectF &strip, int frames)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x05, 0x08, 0x0c));
    painter.drawRect(strip);

    const qreal holeWidth = strip.width() * 0.12;
    const qreal holeHeight = holeWidth * 0.8;
    // Hole and gap are equally high. The strip must have a width above zero: with a zero step the
    // loop below would never end.
    const qreal step = holeHeight * 2;
    painter.setBrush(QColor(0xd8, 0xdd, 0xe3));
    // Only whole holes are drawn; one that would reach the bottom edge is left out.
    for (qreal y = strip.top() + holeHeight / 2; y + holeHeight < strip.bottom(); y += step) {
        painter.drawRoundedRect(QRectF(strip.left() + holeWidth * 0.4, y, holeWidth, holeHeight), 1, 1);
        painter.drawRoundedRect(QRectF(strip.right() - holeWidth * 1.4, y, holeWidth, holeHeight), 1, 1);
    }

    // A hole spans 0.4 to 1.4 hole widths from its edge, so starting at 2.1 leaves 0.7 between
    // holes and frame on both sides.
    const qreal frameLeft = strip.left() + holeWidth * 2.1;
    const qreal frameWidth = strip.width() - holeWidth * 4.2;
    // Each frame gives up half a hole height as the gap below it. For the banner's strip (46 by
    // 74, hole height 4.416) that is 69.584 / 3 - 2.208, about 21.
    const qreal frameHeight = (strip.height() - holeHeight) / frames - holeHeight / 2;
    for (int i = 0; i < frames; ++i) {
        const QRectF frame(frameLeft, strip.top() + holeHeight / 2 + i * (frameHeight + holeHeight / 2),
            frameWidth, frameHeight);
        QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
        sky.setColorAt(0, QColor(0x3d, 0x7e, 0xc9));
        sky.setColorAt(1, Amber);
        painter.setBrush(sky);
        painter.drawRect(frame);
    }
}

void drawPlayMark(QPainter &painter, const QRectF &box)
{
    QPainterPath triangle;
    triangle.moveTo(box.left() + box.width() * 0.3, box.top() + box.height() * 0.22);
    triangle.lineTo(box.left() + box.width() * 0.3, box.bottom() - box.height() * 0.22);
    triangle.lineTo(box.right() - box.width() * 0.18, box.center().y());
    triangle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Amber);
    painter.drawPath(triangle);
}

QPixmap iconPixmap(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, and the icon's rounded corners leave some of it
    // uncovered.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawProgramIcon(painter, size);
    return pixmap;
}

} // namespace

// Draws from the painter's origin and leaves antialiasing, pen and brush changed for the caller.
void drawProgramIcon(QPainter &painter, int size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    QLinearGradient background(box.topLeft(), box.bottomRight());
    background.setColorAt(0, Slate);
    background.setColorAt(1, Night);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), size * 0.18, size * 0.18);
    // At 32 pixels the strip is 8.32 wide and a hole about one pixel; below that the holes would
    // blur away, so the play mark gets the whole box.
    if (size >= 32)
        drawFilmStrip(painter, QRectF(size * 0.1, size * 0.1, size * 0.26, size * 0.8), 3);
    drawPlayMark(painter, size >= 32 ? QRectF(size * 0.36, size * 0.15, size * 0.6, size * 0.7) : box);
}

QPixmap bannerPixmap(const QString &subtitle)
{
    QPixmap pixmap(800, 66);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 800, 66);
    background.setColorAt(0, Slate);
    background.setColorAt(0.6, Night);
    background.setColorAt(1, Night);
    painter.fillRect(pixmap.rect(), background);

    // Taller than the 66-pixel banner, from -4 to 70, so the film is cut off at both edges and
    // seems to run on.
    drawFilmStrip(painter, QRectF(18, -4, 46, 74), 3);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(28);
    title.setBold(true);
    painter.setFont(title);
    // Needed for the text to show, as drawFilmStrip leaves the painter without a pen.
    painter.setPen(Qt::white);
    painter.drawText(QRectF(80, 6, 300, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quenara"));

    QFont subtitleFont(QStringLiteral("DejaVu Sans"));
    subtitleFont.setPixelSize(11);
    painter.setFont(subtitleFont);
    painter.setPen(QColor(0xa9, 0xb7, 0xc6));
    painter.drawText(QRectF(82, 40, 300, 16), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    return pixmap;
}

QPixmap likeButtonPixmap(const QString &caption)
{
    QPixmap pixmap(60, 23);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x29, 0x48, 0x7d));
    painter.setBrush(QColor(0x42, 0x67, 0xb2));
    // The half-pixel inset centres the one-pixel outline on the border pixels, which keeps the
    // straight edges sharp.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 59, 22), 3, 3);

    // The thumb: a cuff and a rounded fist with the thumb raised.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(5, 10, 3, 8));
    QPainterPath fist;
    fist.moveTo(9, 10);
    fist.lineTo(12, 5.5);
    fist.quadTo(13, 3, 14.5, 4);
    fist.lineTo(14, 9);
    fist.lineTo(18.5, 9);
    fist.quadTo(20, 9.5, 19.5, 11);
    fist.lineTo(18, 17);
    fist.quadTo(17.5, 18, 16, 18);
    fist.lineTo(9, 18);
    fist.closeSubpath();
    painter.drawPath(fist);

    // The caption takes the room right of the thumb. A longer word ("Gefällt mir") is set smaller, and
    // what still does not fit is narrowed rather than cut, so that every language reads whole.
    const QRectF room(23, 0, 35, 23);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    qreal width = 0;
    for (const int size : {11, 10, 9}) {
        font.setPixelSize(size);
        width = QFontMetricsF(font).horizontalAdvance(caption);
        if (width <= room.width())
            break;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    if (width > room.width()) {
        // Moving before scaling keeps the left edge at 23. A caption 42 wide is scaled by 35 / 42
        // and ends at 58.
        painter.translate(room.left(), 0);
        painter.scale(room.width() / width, 1);
        painter.drawText(QRectF(0, 0, width, room.height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
    } else {
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, caption);
    }
    return pixmap;
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(iconPixmap(size));
    return icon;
}
