#pragma once

#include <QTreeWidget>
#include <QUrl>

class MediaLibraryModel;

// The library window's sidebar: Home, Hidden (while something is hidden), "This Computer" with the
// library folders, "Add Folder…", "Lock Private Folders" (while private folders are open), and
// "Network" with the mounted shares and "Connect to Server…". Its selection follows the model's
// place; choosing a place opens it. A folder dropped on it from the file manager becomes a library
// folder. A handful of rows: a tree widget is enough. Main thread.
class LibrarySidebar : public QTreeWidget {
    Q_OBJECT

public:
    enum class Entry { home, hidden, section, folder, addFolder, lock, share, connect };
    static constexpr int EntryRole = Qt::UserRole + 1;
    static constexpr int UrlRole = Qt::UserRole + 2;
    static constexpr int SymbolRole = Qt::UserRole + 3; // the symbol's name, as drawn

    explicit LibrarySidebar(MediaLibraryModel& model, QWidget* parent = nullptr);

    // Rebuilds the rows from the model and the marks (they are few).
    void refresh();
    // The row of a library folder or share with that URL, or null.
    QTreeWidgetItem* rowFor(Entry entry, const QUrl& url = {}) const;
    // The folder menu: the privacy button, "Show in Folder", "Remove from Library".
    QMenu* folderMenu(const QUrl& folder);

Q_SIGNALS:
    void addFolderRequested();
    void connectToServerRequested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void choose(QTreeWidgetItem* item);
    void select();
    QTreeWidgetItem* addRow(QTreeWidgetItem* parent, Entry entry, const QString& text, const QString& symbol,
                            const QUrl& url = {});

    MediaLibraryModel& m_model;
    bool m_refreshing = false;
};
