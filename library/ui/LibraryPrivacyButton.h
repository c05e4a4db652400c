#pragma once

#include <QString>

class MediaLibraryModel;
class QMenu;

// A folder's privacy entry in its menu: "Make Not Private" for a folder that is itself private
// (it asks the owner first), nothing for a folder private only through a parent, "Make Private"
// otherwise. Either reloads the home page's shelves. Main thread.
namespace LibraryPrivacyButton {

void add(QMenu* menu, const QString& prefix, MediaLibraryModel* model);

} // namespace LibraryPrivacyButton
