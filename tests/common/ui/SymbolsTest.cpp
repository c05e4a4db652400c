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
        EXPECT_TRUE(Symbols::bundled(symbol)) << name;
        const QImage drawn = Symbols::pixmap(symbol, 24, Qt::white, 1.0).toImage();
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 128;
        EXPECT_GT(inked, 20) << name;
    }
}
