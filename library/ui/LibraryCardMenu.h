#pragma once

#include "library/model/LibraryCard.h"

#include <QMenu>

#include <functional>

// The menu of one library card: Play, Rate (one entry per rating, the current one checked, and
// Clear Rating when rated), Hide or Unhide, removing the card's watch-history record when it has
// one, and Show in Folder for a local file. Choosing an entry acts at once on MediaMarks,
// MediaRecents or the file manager; Play runs `play`. Texts never grow keyboard mnemonics from
// an ampersand. Main thread only; owned by `parent` like any menu (or by whoever shows it).
class LibraryCardMenu : public QMenu {
    Q_OBJECT

public:
    LibraryCardMenu(const LibraryCard& card, std::function<void()> play, QWidget* parent = nullptr);

    // `text` with its ampersands shown as they are rather than as mnemonics.
    static QString literal(const QString& text);

private:
    QAction* addNamed(const QString& text, const QString& objectName, QMenu* menu);

    LibraryCard m_card;
};
