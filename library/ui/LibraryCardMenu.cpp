#include "library/ui/LibraryCardMenu.h"

#include <QMenu>

namespace LibraryCardMenu {
QMenu* build(const LibraryCard&, std::function<void()> play, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Play"), std::move(play));
    return menu;
}
} // namespace LibraryCardMenu
