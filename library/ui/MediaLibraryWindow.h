#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class LibraryHiddenPage;
class LibraryHomePage;
class LibraryListingPage;
class LibrarySidebar;
class LibraryToolbar;
class MediaLibraryModel;
class QStackedWidget;

// The media library's one window, "Media Library": the sidebar on the left, the toolbar over the
// place shown (home, the hidden items, or a folder). Always dark; 1040×680 at first, never smaller
// than 680×440; its frame is kept under "HalcyrinMediaLibrary". Closing hides it (it is never
// released), locks the private folders and leaves a private place for home. It owns the library
// model. Doors to other windows ("Connect to Server…") are requests `halcyrin` answers.
// Main thread.
class MediaLibraryWindow : public QWidget {
    Q_OBJECT

public:
    static inline const QString frameKey = QStringLiteral("HalcyrinMediaLibrary");

    // The one window, made on first use.
    static MediaLibraryWindow& shared();
    // Runs `wire` on the one window as soon as it is made (at once when it exists): the host
    // connects what the library needs from other layers without making the window before it is
    // wanted.
    static void whenCreated(std::function<void(MediaLibraryWindow&)> wire);
    // Shows, raises and activates the one window; opens `folder` when given, else keeps the place.
    static void show(const std::optional<QUrl>& folder);
    using QWidget::show;
    // Shows the window on the hidden items.
    static void openHidden();

    explicit MediaLibraryWindow(QWidget* parent = nullptr);
    ~MediaLibraryWindow() override;

    MediaLibraryModel& model() const { return *m_model; }
    LibrarySidebar* sidebar() const { return m_sidebar; }
    LibraryToolbar* toolbar() const { return m_toolbar; }
    LibraryHomePage* homePage() const { return m_home; }
    LibraryListingPage* listingPage() const { return m_listing; }
    LibraryHiddenPage* hiddenPage() const { return m_hidden; }
    // The page shown now.
    QWidget* currentPage() const;

    // "Add Folder…": the folder chooser; every chosen folder joins the library, the first opens.
    void chooseFolders();

Q_SIGNALS:
    void connectToServerRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPage();
    void saveFrame();

    MediaLibraryModel* m_model = nullptr;
    LibrarySidebar* m_sidebar = nullptr;
    LibraryToolbar* m_toolbar = nullptr;
    QStackedWidget* m_pages = nullptr;
    LibraryHomePage* m_home = nullptr;
    LibraryListingPage* m_listing = nullptr;
    LibraryHiddenPage* m_hidden = nullptr;
    bool m_started = false;
};
