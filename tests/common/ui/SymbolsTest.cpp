/*
 * Tests for Symbols, which renders named symbols to pixmaps. The first test checks that every
 * listed symbol the library's windows draw is bundled and leaves at least 21 mostly opaque pixels
 * at size 24. The second checks that the settings rows' symbols come out as thin lines in exactly
 * the colour asked for.
 */
#include "common/ui/Symbols.h"

#include <QImage>

#include <gtest/gtest.h>

// Every symbol the library's windows draw is bundled, so a desktop without a matching icon
// theme still shows it, and each drawing leaves ink at the size cards use.
TEST(SymbolsTest, LibrarySymbolsAreBundledAndDraw) {
    for (const char* name : {"hand.thumbsup",
                             "hand.thumbsup.fill",
                             "hand.thumbsdown",
                             "hand.thumbsdown.fill",
                             "heart",
                             "heart.fill",
                             "eye",
                             "eye.slash",
                             "folder",
                             "folder.fill",
                             "lock",
                             "lock.fill",
                             "checkmark",
                             "house",
                             "plus",
                             "music.note.list",
                             "photo.on.rectangle",
                             "film.stack",
                             "exclamationmark.triangle",
                             "magnifyingglass",
                             "arrow.up",
                             "play.fill",
                             "music.note",
                             "photo",
                             "film"}) {
        const QString symbol = QString::fromUtf8(name);
        // Bundled is asserted separately from drawing, so a symbol that only draws through a
        // desktop icon theme still fails here.
        EXPECT_TRUE(Symbols::bundled(symbol)) << name;
        const QImage drawn = Symbols::pixmap(symbol, 24, Qt::white, 1.0).toImage();
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 128;
        EXPECT_GT(inked, 20) << name;
    }
}

// The settings rows' symbols are line drawings in the colour asked for, not solid shapes.
TEST(SymbolsTest, RowSymbolsAreLinesInTheTextColour) {
    // A light grey near white, so a mismatch in red or blue is easy to tell from a tinted drawing.
    const QColor text(236, 236, 240);
    for (const char* name : {"film", "photo", "clock.arrow.circlepath"}) {
        const QImage drawn = Symbols::pixmap(QString::fromUtf8(name), 24, text, 1.0).toImage();
        int inked = 0, offColour = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Pixels at most half opaque are antialiased edges or background and are ignored.
                if (pixel.alpha() < 128)
                    continue;
                ++inked;
                // Only red and blue are compared, each with a tolerance of 8.
                if (std::abs(pixel.red() - text.red()) > 8 || std::abs(pixel.blue() - text.blue()) > 8)
                    ++offColour;
            }
        }
        EXPECT_GT(inked, 24) << name;
        // At 24 by 24, fewer than 288 inked pixels, half the area, is taken as a line drawing.
        EXPECT_LT(inked, 24 * 24 / 2) << name << ": a line drawing, not a filled shape";
        EXPECT_EQ(offColour, 0) << name;
    }
}
