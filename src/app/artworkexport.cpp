// Writes the program's drawn artwork as PNG files for an installed copy: the icon at each size it is
// drawn at (for the desktop's icon theme), the banner and the like button.
//
//   artworkexport FOLDER
#include "artwork.h"

#include <QDir>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = app.arguments().value(1);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return 2;
    bool saved = true;
    for (int size : {16, 24, 32, 48, 64, 128})
        saved
            = programIcon().pixmap(size).save(folder + QStringLiteral("/quenara-%1.png").arg(size)) && saved;
    saved = bannerPixmap().save(folder + QStringLiteral("/banner.png")) && saved;
    saved = likeButtonPixmap().save(folder + QStringLiteral("/like.png")) && saved;
    return saved ? 0 : 1;
}
