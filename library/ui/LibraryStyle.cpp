/*
 * Gives the library window a fixed dark palette, whatever the desktop theme. Symbol icons are
 * drawn in the same text colour as the palette. folderSymbol picks a sidebar symbol from privacy
 * first, then the user's standard media folders, then the folder's own name.
 */
#include "library/ui/LibraryStyle.h"

#include "common/Paths.h"
#include "common/ui/Symbols.h"

#include <QDir>
#include <QPalette>
#include <QWidget>

namespace LibraryStyle {

QColor accent() {
    return QColor(0xA7, 0x8B, 0xFA);
}

QColor text() {
    return QColor(236, 236, 240);
}

QColor secondaryText() {
    // White at alpha 150 of 255, so secondary text is about 59% opaque over whatever lies beneath.
    return QColor(255, 255, 255, 150);
}

void makeDark(QWidget* widget) {
    QPalette palette = widget->palette();
    // The window is the cards' own background, so shelves and grids sit on it without seams.
    const QColor window(14, 14, 17), base(32, 32, 38), button(52, 52, 60);
    // Active and Inactive get identical colours, so the window looks the same whether or not it
    // has focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text());
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, text());
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text());
        // darker(160) divides the accent's brightness by 1.6: its brightest channel, 250, drops to
        // about 156.
        palette.setColor(group, QPalette::Highlight, accent().darker(160));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, secondaryText());
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text());
        palette.setColor(group, QPalette::Link, accent());
        palette.setColor(group, QPalette::Mid, QColor(70, 70, 78));
        palette.setColor(group, QPalette::Dark, QColor(16, 16, 20));
        palette.setColor(group, QPalette::Light, QColor(90, 90, 100));
    }
    // Disabled text is white at alpha 90, while disabled backgrounds keep the normal colours, so
    // only the text dims.
    const QColor disabled(255, 255, 255, 90);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    palette.setColor(QPalette::Disabled, QPalette::Button, button);
    widget->setPalette(palette);
    // Without auto-fill the widget would not paint its Window colour and the desktop theme's
    // background would show through.
    widget->setAutoFillBackground(true);
}

QIcon icon(const QString& symbol, int size) {
    return Symbols::icon(symbol, size, text());
}

QString folderSymbol(const QUrl& folder, bool isPrivate) {
    if (isPrivate)
        return QStringLiteral("lock.fill");
    // cleanPath drops a trailing slash, so the last section is the folder's own name, e.g.
    // "/home/u/Movies/" gives "Movies" and the film symbol.
    QString path = QDir::cleanPath(folder.toLocalFile());
    const QString name = path.section(QLatin1Char('/'), -1);
    const auto is = [&](QStandardPaths::StandardLocation location) {
        const QString user = Paths::userFolder(location);
        // An empty standard location never matches, so an unset user folder cannot equal some path
        // by accident.
        return !user.isEmpty() && QDir::cleanPath(user) == path;
    };
    // The checks go in order: private wins over everything, then videos, music and pictures. The
    // name tests are case-sensitive.
    if (is(QStandardPaths::MoviesLocation) || name == QLatin1String("Videos") ||
        name == QLatin1String("Movies"))
        return QStringLiteral("film");
    if (is(QStandardPaths::MusicLocation) || name == QLatin1String("Music"))
        return QStringLiteral("music.note.list");
    if (is(QStandardPaths::PicturesLocation) || name == QLatin1String("Pictures"))
        return QStringLiteral("photo.on.rectangle");
    return QStringLiteral("folder");
}

} // namespace LibraryStyle
