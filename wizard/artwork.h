// The product's pictures, drawn rather than shipped as binaries.
#pragma once

#include <QPixmap>

// The header banner, 247 x 67.
QPixmap DrawBanner();
// The product emblem, 64 x 64: the header picture and the window icon.
QPixmap DrawEmblem();
