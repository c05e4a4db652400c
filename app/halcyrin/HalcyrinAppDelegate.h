#pragma once

#include "media/player/MediaPlayer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

class MediaWindow;
class QAction;
class SingleInstance;

// The shell of `halcyrin`, the suite's media tool: the launch line, one instance per user (a
// later launch hands its files over), files opened with it playing in the player, and the window
// "Media" with the media player's settings section when it has no files. One instance, made by
// main(); main thread.
class HalcyrinAppDelegate : public QObject {
    Q_OBJECT

public:
    // The channel a later launch uses to reach the running instance.
    static inline const QString channel = QStringLiteral("halcyrin");

    static HalcyrinAppDelegate& shared();
    explicit HalcyrinAppDelegate(QObject* parent = nullptr);
    ~HalcyrinAppDelegate() override;

    // Before anything else: when another instance runs, hands it the arguments and answers true;
    // this process should then exit.
    static bool handOverToRunningInstance(const QStringList& arguments, const QString& workingFolder);

    // GIO accepts the tool's desktop entry (for the default-viewer toggles) only from the XDG
    // data folders and while the entry's TryExec, "halcyrin", is on PATH. Run from a folder the
    // desktop does not search, such as the build folder, the share folder beside the program's
    // goes first on XDG_DATA_DIRS (keeping the system's) and the program's folder on PATH. The
    // new values; empty where nothing changes.
    struct EntryEnvironment {
        QByteArray dataDirs;
        QByteArray path;
    };
    static EntryEnvironment entryEnvironment(const QString& programFolder, const QByteArray& dataDirs,
                                             const QByteArray& path);
    // Applies entryEnvironment to this process; first thing in main(), before GIO or the
    // platform theme read the variables.
    static void findOwnDesktopEntry();

    void didFinishLaunching(const QStringList& arguments, const QString& workingFolder);

    // Files opened with the tool: the playable local files play (one file: its whole folder;
    // several: those files); with none, the window "Media" comes forward.
    void open(const QList<QUrl>& urls);
    // Opens the player on a single file's folder listing; an empty listing opens the file alone.
    void openListed(const MediaEntry& given, const MediaPlayer::Playlist& list);
    void showMediaWindow();
    MediaWindow* mediaWindow() const;
    // Quit, from the menu or from outside (logout, Ctrl-C, a closed terminal): the players close
    // as closing their windows does, so nothing they were writing is left half-written.
    void quit();

    // File: "Open Media…" (Ctrl+O), "Settings…", "Close Window" (Ctrl+W), "Quit" (Ctrl+Q). The
    // same actions serve every window of the tool.
    QList<QAction*> actions() const { return m_actions; }

Q_SIGNALS:
    // Files arrived (from the command line or a later launch), as opened.
    void opened(const QList<QUrl>& files);

private:
    void makeActions();
    // What the network windows ask of the library and the player; the saved servers' reconnect.
    void connectNetworkDoors();
    // The library's "Network" rows are the mounted saved servers.
    void connectLibraryToNetwork();

    SingleInstance* m_instance = nullptr;
    QPointer<MediaWindow> m_window;
    QList<QAction*> m_actions;
};
