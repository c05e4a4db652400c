/*
 * Builds and runs the media library's single window: a left sidebar and a right column holding the
 * toolbar over a stack of three pages (home, listing, hidden), all sharing one MediaLibraryModel
 * that the window creates and owns. The model's placeChanged signal drives which page is shown.
 * Static entry points create the window lazily through shared() and run a host-supplied hook on
 * it. The model starts on the first show only. Closing saves the frame, locks private marks and
 * hides the window without deleting it.
 */
#include "library/ui/MediaLibraryWindow.h"

#include "common/UserDefaults.h"
#include "library/marks/MediaMarks.h"
#include "library/model/MediaLibraryModel.h"
#include "library/ui/LibraryHiddenPage.h"
#include "library/ui/LibraryHomePage.h"
#include "library/ui/LibraryListingPage.h"
#include "library/ui/LibrarySidebar.h"
#include "library/ui/LibraryStyle.h"
#include "library/ui/LibraryToolbar.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using Source = MediaLibraryModel::Source;

// Null until shared() first runs; the window is never deleted, so once set this pointer stays
// valid.
MediaLibraryWindow* made = nullptr;
// Holds the single creation hook; each whenCreated call replaces the previous one.
std::function<void(MediaLibraryWindow&)>& wiring() {
    static std::function<void(MediaLibraryWindow&)> wire;
    return wire;
}

} // namespace

// Creates the window on the first call and runs the hook, if any, on it at that moment only.
MediaLibraryWindow& MediaLibraryWindow::shared() {
    // Never released: the window keeps its model and place for the life of the application.
    if (!made) {
        made = new MediaLibraryWindow();
        if (wiring())
            wiring()(*made);
    }
    return *made;
}

// When the window already exists, the new hook runs at once; otherwise shared() runs it at
// creation.
void MediaLibraryWindow::whenCreated(std::function<void(MediaLibraryWindow&)> wire) {
    wiring() = std::move(wire);
    if (made && wiring())
        wiring()(*made);
}

void MediaLibraryWindow::show(const std::optional<QUrl>& folder) {
    MediaLibraryWindow& window = shared();
    // The explicit QWidget::show is needed because the static show hides it; showNormal then
    // brings back a minimised window before it is raised and focused.
    window.QWidget::show();
    window.showNormal();
    window.raise();
    window.activateWindow();
    if (folder)
        window.model().open(Source::folder(*folder), QString());
}

void MediaLibraryWindow::openHidden() {
    show(std::nullopt);
    // show() runs first so the window exists and is visible before the model switches place.
    shared().model().open(Source::hidden(), QString());
}

MediaLibraryWindow::MediaLibraryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_model(new MediaLibraryModel(this)) {
    setObjectName(QStringLiteral("mediaLibraryWindow"));
    setWindowTitle(QStringLiteral("Media Library"));
    // Closing must not delete the window, because made and the hook would still point at it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    LibraryStyle::makeDark(this);
    setMinimumSize(680, 440);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("librarySplit"));
    split->setChildrenCollapsible(false);
    m_sidebar = new LibrarySidebar(*m_model, split);
    m_sidebar->setMinimumWidth(170);
    // Darkens only the sidebar's Base colour over the dark style set above.
    QPalette side = m_sidebar->palette();
    side.setColor(QPalette::Base, QColor(30, 30, 35));
    m_sidebar->setPalette(side);
    // The sidebar's "add folder" request goes to the dialog here; its server request is passed on
    // as this window's own signal.
    connect(m_sidebar, &LibrarySidebar::addFolderRequested, this, &MediaLibraryWindow::chooseFolders);
    connect(m_sidebar, &LibrarySidebar::connectToServerRequested, this,
            &MediaLibraryWindow::connectToServerRequested);

    auto* content = new QWidget(split);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new LibraryToolbar(*m_model, content);
    column->addWidget(m_toolbar);
    m_pages = new QStackedWidget(content);
    m_home = new LibraryHomePage(*m_model, m_pages);
    connect(m_home, &LibraryHomePage::hiddenRequested, this,
            [this] { m_model->open(Source::hidden(), QString()); });
    m_listing = new LibraryListingPage(*m_model, m_pages);
    m_hidden = new LibraryHiddenPage(*m_model, m_pages);
    // The order of the pages in the stack does not matter: showPage selects each page by its
    // widget, not by its index.
    m_pages->addWidget(m_home);
    m_pages->addWidget(m_listing);
    m_pages->addWidget(m_hidden);
    column->addWidget(m_pages, 1);
    split->addWidget(m_sidebar);
    split->addWidget(content);
    // Only the content column takes extra width on resize; the starting sizes add up to the
    // default 1040 width.
    split->setStretchFactor(1, 1);
    split->setSizes({210, 830});

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(split);

    connect(m_model, &MediaLibraryModel::placeChanged, this, &MediaLibraryWindow::showPage);
    // Puts the stack on the model's current place before any placeChanged arrives.
    showPage();

    const QByteArray frame = UserDefaults::media().data(frameKey);
    // With no saved frame, or one Qt rejects, the window is sized first so rect() is right for
    // centring. For example, on a 1920×1080 available area at the origin, centre (959,539) minus
    // (519,339) moves it to (440,200).
    if (frame.isEmpty() || !restoreGeometry(frame)) {
        resize(1040, 680);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

MediaLibraryWindow::~MediaLibraryWindow() = default;

QWidget* MediaLibraryWindow::currentPage() const {
    return m_pages->currentWidget();
}

void MediaLibraryWindow::showPage() {
    switch (m_model->source().kind) {
    case Source::Case::home:
        m_pages->setCurrentWidget(m_home);
        break;
    case Source::Case::hidden:
        m_pages->setCurrentWidget(m_hidden);
        break;
    case Source::Case::folder:
        m_pages->setCurrentWidget(m_listing);
        break;
    }
}

void MediaLibraryWindow::chooseFolders() {
    // The dialog is window-modal through open(), which does not block, and it deletes itself once
    // it closes.
    auto* dialog = new QFileDialog(this, QStringLiteral("Add Folder"));
    dialog->setObjectName(QStringLiteral("addFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // Several folders at once need Qt's own dialog; the message says what to choose.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowTitle(QStringLiteral("Choose folders with videos, music or pictures."));
    connect(dialog, &QFileDialog::urlsSelected, this, [this](const QList<QUrl>& urls) {
        for (const QUrl& url : urls)
            m_model->addFolder(url);
        // Every chosen folder is added but only the first one opens; an empty selection changes
        // nothing.
        if (!urls.isEmpty())
            m_model->open(Source::folder(urls.first()), QString());
    });
    dialog->open();
}

void MediaLibraryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The model starts on the first show only, so nothing is scanned while the window is never
    // opened; later shows do not start it again.
    if (!m_started) {
        m_started = true;
        m_model->start();
    }
}

void MediaLibraryWindow::saveFrame() {
    UserDefaults::media().setData(frameKey, saveGeometry());
}

void MediaLibraryWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    // The place is read before the marks are locked, so a private place still open is recognised
    // and left for home.
    const std::optional<QString> place = m_model->currentPrefix();
    MediaMarks::shared().setUnlocked(false);
    if (place && MediaMarks::shared().isPrivate(*place))
        m_model->open(Source::home(), QString());
    // Accepting the event while WA_DeleteOnClose is off only hides the window.
    event->accept();
    hide();
}

void MediaLibraryWindow::keyPressEvent(QKeyEvent* event) {
    // The modifiers must match exactly: Alt+Shift+Up does not count.
    const bool up = (event->key() == Qt::Key_Up && event->modifiers() == Qt::AltModifier) ||
                    (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier);
    // Only a folder place with a non-empty model path goes up a level; every other key, or the
    // same key elsewhere, goes on to QWidget.
    if (up && m_model->source().kind == Source::Case::folder && !m_model->path().isEmpty()) {
        m_model->openParent();
        return;
    }
    QWidget::keyPressEvent(event);
}
