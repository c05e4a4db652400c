#pragma once

#include "library/model/LibraryCard.h"

#include <functional>

class QMenu;
class QWidget;

// The card menu.
namespace LibraryCardMenu {
QMenu* build(const LibraryCard& card, std::function<void()> play, QWidget* parent);
}
