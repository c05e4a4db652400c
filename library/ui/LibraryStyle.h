#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QUrl>

class QWidget;

// The library window's look: always dark, whatever the desktop's colours, with line symbols in
// the palette's text colour. Main thread.
namespace LibraryStyle {

QColor accent();
QColor text();
QColor secondaryText();
// Dark palette for the window and everything in it.
void makeDark(QWidget* widget);
// A symbol drawn in the dark palette's text colour.
QIcon icon(const QString& symbol, int size = 18);
// The sidebar's symbol for a library folder: "lock.fill" when private; "film" for the Videos
// folder or a folder named Videos or Movies, "music.note.list" for Music, "photo.on.rectangle"
// for Pictures, "folder" otherwise.
QString folderSymbol(const QUrl& folder, bool isPrivate);

} // namespace LibraryStyle
