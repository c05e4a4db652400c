/*
 * Asks in a modal warning box before clearing all watch history; only a click on Clear History
 * calls MediaRecents::clear with everything, and Cancel, Escape or closing the box leave it
 * untouched.
 */
#include "library/ui/HomeMenuActions.h"

#include "library/history/MediaRecents.h"

#include <QMessageBox>
#include <QPushButton>

namespace HomeMenuActions {

void confirmClearAll(QWidget* parent) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Clear all watch history?"));
    box.setInformativeText(
        QStringLiteral("Continue Watching and Recently Played are emptied and videos forget where "
                       "you left off. Ratings, hidden items and private folders stay."));
    QPushButton* clear = box.addButton(QStringLiteral("Clear History"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return must never empty the history: the safe answer is the default.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // exec blocks until the box closes; clickedButton then names the button used, or the escape
    // button when the box was dismissed.
    box.exec();
    if (box.clickedButton() == clear)
        MediaRecents::clear(MediaRecents::Clearing::everything);
}

} // namespace HomeMenuActions
