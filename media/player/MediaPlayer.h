#pragma once

#include "media/entries/MediaEntry.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class MediaPlayerController;

// The registry of open player windows: it opens a player on a file (its folder becomes the list)
// or on a ready list, keeps each controller alive while its window is open and forgets it when
// the window closes. The views register how a window is built (windowFactory) and how a file is
// chosen (fileChooser); without a factory the controller runs headless (tests). Main thread.
class MediaPlayer : public QObject {
    Q_OBJECT

public:
    static MediaPlayer& shared();

    // Builds the window and stage for a new controller and attaches them (controller.attach);
    // called before the controller starts loading.
    using WindowFactory = std::function<void(MediaPlayerController& controller)>;
    // Shows a modal file chooser with the given message and name filters; returns the chosen
    // file or an empty URL.
    using FileChooser = std::function<QUrl(const QString& message, const QStringList& nameFilters)>;

    void setWindowFactory(WindowFactory factory) { m_windowFactory = std::move(factory); }
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    // Writes the watch history when a player leaves a video or song (the library's
    // MediaRecents::note; the application sets it, since the library builds on this one).
    using HistoryWriter = std::function<void(const MediaEntry& entry, double seconds, double duration)>;
    void setHistoryWriter(HistoryWriter writer) { m_historyWriter = std::move(writer); }
    const HistoryWriter& historyWriter() const { return m_historyWriter; }
    // Whether playing a file may be remembered outside the player, in the desktop's recent
    // documents: not for hidden files nor those in private folders (the library's marks; the
    // application sets it). Without one, every file may.
    using Discretion = std::function<bool(const MediaEntry& entry)>;
    void setDiscretion(Discretion mayRemember) { m_mayRemember = std::move(mayRemember); }
    bool mayRemember(const MediaEntry& entry) const { return !m_mayRemember || m_mayRemember(entry); }

    // A player on a local file with its folder as the list; nothing for a file the player cannot
    // show. The folder is listed off the main thread; the window opens when the listing is back.
    void open(const QUrl& url);
    // A player on a ready list at an index; nothing for an index outside the list. Returns the
    // new controller (owned by the registry), or null.
    MediaPlayerController* open(const QList<MediaEntry>& entries, int index);
    // The file chooser, then open(url).
    void chooseAndOpen();

    // The open players, oldest first.
    QList<MediaPlayerController*> controllers() const { return m_controllers; }
    // Closes every player as closing its window does (the watch history written, a stream being
    // converted for it stopped and removed): for quitting.
    void closeAll();

    // The list and start index open(url) builds (blocking: it lists the folder). Empty entries
    // when the file is not playable.
    struct Playlist {
        QList<MediaEntry> entries;
        int index = 0;
    };
    static Playlist playlist(const QUrl& url);
    // The chooser's message and name filters.
    static QString chooserMessage();
    static QStringList chooserFilters();

Q_SIGNALS:
    // A controller was opened (after its window was built and it started loading).
    void opened(MediaPlayerController* controller);

private:
    MediaPlayer() = default;
    QList<MediaPlayerController*> m_controllers;
    WindowFactory m_windowFactory;
    FileChooser m_fileChooser;
    HistoryWriter m_historyWriter;
    Discretion m_mayRemember;
};
