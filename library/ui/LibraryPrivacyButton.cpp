/*
 * Adds at most one privacy action to a folder's menu, chosen by whether the prefix is itself in
 * the private list, counts as private otherwise, or neither. Both actions reload the model's
 * folder rows afterwards if the model still exists.
 */
#include "library/ui/LibraryPrivacyButton.h"

#include "library/marks/MediaMarks.h"
#include "library/model/MediaLibraryModel.h"

#include <QMenu>
#include <QPointer>

namespace LibraryPrivacyButton {

void add(QMenu* menu, const QString& prefix, MediaLibraryModel* model) {
    MediaMarks& marks = MediaMarks::shared();
    // The QPointer becomes null if the model is destroyed before the menu action fires, so the
    // lambdas check it before reloading.
    QPointer<MediaLibraryModel> guard(model);
    if (marks.privateFolders().contains(prefix)) {
        QAction* action = menu->addAction(QStringLiteral("Make Not Private"), menu, [guard, prefix] {
            // Clearing privacy first needs unlock to report success; on a failed or cancelled
            // unlock nothing changes.
            MediaMarks::shared().unlock([guard, prefix](bool opened) {
                if (!opened)
                    return;
                MediaMarks::shared().setPrivate(prefix, false);
                if (guard)
                    guard->loadFolderRows();
            });
        });
        action->setObjectName(QStringLiteral("makeNotPrivateAction"));
    } else if (!marks.isPrivate(prefix)) {
        QAction* action = menu->addAction(QStringLiteral("Make Private"), menu, [guard, prefix] {
            MediaMarks::shared().setPrivate(prefix, true);
            if (guard)
                guard->loadFolderRows();
        });
        action->setObjectName(QStringLiteral("makePrivateAction"));
    }
}

} // namespace LibraryPrivacyButton
