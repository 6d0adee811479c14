// Writes the program's drawn artwork as files for an installed copy: the icon at each size the desktop's
// icon theme asks for and once more as a scalable SVG drawing, the banner and the like button. The files
// depend only on the drawing code, so two builds of one version give the same bytes.
//
//   artworkexport FOLDER
#include "artwork.h"
#include "settings/uitexts.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSvgGenerator>

namespace {

bool saveIcon(int size, const QString &path)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawProgramIcon(painter, size);
    }
    return image.save(path, "PNG");
}

// The same drawing as the 128-pixel icon, as vector paths and a gradient.
bool saveScalableIcon(const QString &path)
{
    constexpr int size = 128;
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(size, size));
    svg.setViewBox(QRect(0, 0, size, size));
    svg.setTitle(QStringLiteral("Quenara"));
    svg.setDescription(QStringLiteral("The Quenara program icon"));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    drawProgramIcon(painter, size);
    return painter.end();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = app.arguments().value(1);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return 2;
    bool saved = true;
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512})
        saved = saveIcon(size, folder + QStringLiteral("/quenara-%1.png").arg(size)) && saved;
    saved = saveScalableIcon(folder + QStringLiteral("/quenara.svg")) && saved;
    saved = bannerPixmap(Quenara::englishWindowText(u"Form1.Image1.Subtitle"))
                .save(folder + QStringLiteral("/banner.png"))
        && saved;
    saved = likeButtonPixmap(Quenara::englishWindowText(u"Form1.Image2.Caption"))
                .save(folder + QStringLiteral("/like.png"))
        && saved;
    return saved ? 0 : 1;
}
