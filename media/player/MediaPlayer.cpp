/*
 * Keeps the process-wide registry of open player controllers. A file URL is turned into a playlist
 * of its folder on a pool thread, and the result is handed back to the main thread, where
 * open(entries, index) builds a controller, lets the registered factory attach a window, starts it
 * and records it until the controller's onClose removes it again. closeAll goes through the same
 * close path a window uses. The chooser helpers build the prompt and one name filter from the
 * converter's extension lists, Qt's image formats and a fixed list of picture extensions.
 */
#include "media/player/MediaPlayer.h"

#include "common/Log.h"
#include "converter/catalogue/ConvertKind.h"
#include "media/entries/LocalPath.h"
#include "media/entries/MediaFile.h"
#include "media/player/controller/MediaPlayerController.h"
#include "media/player/stage/MediaPlayerWindow.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

MediaPlayer& MediaPlayer::shared() {
    // Created on first use and kept for the life of the process; every caller gets the same
    // registry.
    static MediaPlayer* instance = new MediaPlayer;
    return *instance;
}

MediaPlayer::Playlist MediaPlayer::playlist(const QUrl& url) {
    Playlist list;
    if (!MediaFile::kind(url))
        return list;
    // Compared by bytes: two names that differ only in bytes that do not decode read alike.
    const LocalPath wanted = LocalPath::fromUrl(url).cleaned();
    // -1 means the wanted file has not been met among the siblings yet.
    int start = -1;
    for (const QUrl& sibling : MediaFile::siblings(url)) {
        const auto entry = MediaEntry::file(sibling);
        // Siblings that MediaEntry::file rejects are skipped, so the start index is taken from the
        // list as built, not from the folder listing.
        if (!entry)
            continue;
        // Only the first match counts, and the index is read before the append, so it is the
        // position the entry is about to take.
        if (start < 0 && LocalPath::fromUrl(sibling).cleaned() == wanted)
            start = int(list.entries.size());
        list.entries.append(*entry);
    }
    // Reached when no sibling matched the cleaned path; if MediaEntry::file also rejects the URL,
    // the list stays as it is and starts at 0.
    if (start < 0) {
        // The listing failed or the file is hidden: it goes first.
        if (const auto own = MediaEntry::file(url))
            list.entries.prepend(*own);
        start = 0;
    }
    list.index = start;
    return list;
}

void MediaPlayer::open(const QUrl& url) {
    // The kind check and the listing touch the disk: off the main thread.
    QPointer<MediaPlayer> guard(this);
    // The pool thread gets only the QPointer and the URL; the queued call runs on the application
    // object's thread and is skipped if the registry is gone.
    QThreadPool::globalInstance()->start([guard, url] {
        const Playlist list = playlist(url);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, list] {
                // An unplayable file yields empty entries, so nothing opens and nothing is
                // reported.
                if (guard && !list.entries.isEmpty())
                    guard->open(list.entries, list.index);
            },
            Qt::QueuedConnection);
    });
}

void MediaPlayer::closeAll() {
    // Iterates over a copy: closing runs each controller's onClose, which removes it from
    // m_controllers during the loop.
    const QList<MediaPlayerController*> open = m_controllers;
    for (MediaPlayerController* controller : open) {
        // A controller with a window closes through the window, which ends in windowClosed; a
        // headless one is closed directly.
        if (controller->window())
            controller->window()->close();
        else
            controller->windowClosed();
    }
}

MediaPlayerController* MediaPlayer::open(const QList<MediaEntry>& entries, int index) {
    // An index outside the list returns null without building anything, e.g. index 3 on three
    // entries.
    if (index < 0 || index >= entries.size())
        return nullptr;
    auto* controller = new MediaPlayerController(entries, index, this);
    m_controllers.append(controller);
    QPointer<MediaPlayer> registry(this);
    QPointer<MediaPlayerController> weak(controller);
    // onClose removes the controller and deletes it later; both QPointers are checked so a
    // registry or controller already gone is never touched.
    controller->onClose = [registry, weak] {
        if (!registry || !weak)
            return;
        registry->m_controllers.removeAll(weak.data());
        weak->deleteLater();
    };
    // The factory runs before start(), so load() already sees the stage and window it attached.
    if (m_windowFactory)
        m_windowFactory(*controller);
    controller->start();
    if (controller->window())
        controller->window()->present();
    const MediaEntry& entry = entries.at(index);
    Log::info(Log::Area::app,
              QStringLiteral("Media player opened a ") + entry.kind.rawValue() +
                  (entry.local ? QStringLiteral(" file") : QStringLiteral(" stream from a server")));
    Q_EMIT opened(controller);
    return controller;
}

void MediaPlayer::chooseAndOpen() {
    if (!m_fileChooser)
        return;
    const QUrl url = m_fileChooser(chooserMessage(), chooserFilters());
    // A cancelled chooser returns an empty URL, which opens nothing.
    if (url.isValid() && !url.isEmpty())
        open(url);
}

QString MediaPlayer::chooserMessage() {
    return QStringLiteral(
        "Choose a video, song or picture. The player can then step through everything else in its folder.");
}

QStringList MediaPlayer::chooserFilters() {
    QStringList patterns;
    for (const auto* set : {&ConvertKind::videoExtensions(), &ConvertKind::audioExtensions()})
        for (const QString& ext : *set)
            patterns << QStringLiteral("*.") + ext;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format).toLower();
    // The player reads pictures with libvips, which knows more than Qt's image reader.
    for (const char* ext : {"webp", "tif", "tiff", "heic", "heif", "avif", "jxl", "jp2", "j2k", "jpg", "jpeg",
                            "png", "gif", "bmp", "svg"})
        patterns << QStringLiteral("*.") + QLatin1String(ext);
    // Sorting then std::unique drops patterns listed twice, such as "*.png" from both Qt's formats
    // and the fixed list.
    std::sort(patterns.begin(), patterns.end());
    patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
    return {QStringLiteral("Videos, songs and pictures (") + patterns.join(QLatin1Char(' ')) +
            QLatin1Char(')')};
}
