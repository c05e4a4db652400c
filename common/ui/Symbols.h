#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The suite's symbols ("play.fill", "folder", "eye.slash", …): our bundled line drawing, else the
// icon theme's picture, always tinted to one colour (the palette's text
// colour in windows, white on the player's glass). Cached per name, size, colour and scale.
// Main thread.
namespace Symbols {

// The icon theme's name standing for a symbol ("play.fill" → "media-playback-start"); the symbol
// itself when the theme has no counterpart.
QString themeName(const QString& symbol);
// The symbol at `size` points in `color`; "goforward.10" draws the plain arrow with the number.
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal ratio = 1.0);
// Normal and disabled forms, at scales 1 and 2.
QIcon icon(const QString& name, int size, const QColor& color);
// Whether a bundled drawing exists for the symbol (tests: every symbol a window uses draws).
bool bundled(const QString& name);

} // namespace Symbols
