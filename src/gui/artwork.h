#pragma once

#include <QIcon>
#include <QPixmap>

// The program's artwork, drawn rather than shipped as images so that it stays sharp and editable.

// The dark 800 x 66 banner: a film strip at the left and the product name in white.
QPixmap bannerPixmap();
// The 60 x 23 thumbs-up "Like" button.
QPixmap likeButtonPixmap();
// The program icon at 16, 24, 32, 48, 64 and 128 pixels.
QIcon programIcon();
