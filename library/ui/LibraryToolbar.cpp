/*
 * Lays out the header row: up button, bold title, breadcrumb buttons and a search field. refresh
 * rebuilds the visible parts and the crumbs whenever the place or the folder list changes. Search
 * text flows to the model as the user edits it and back from the model when the model's search
 * changes. An event filter lets Escape clear the search.
 */
#include "library/ui/LibraryToolbar.h"

#include "library/model/MediaLibraryModel.h"
#include "library/ui/LibraryStyle.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

using Source = MediaLibraryModel::Source;

// Auto-raised tool buttons take StrongFocus so they can be reached with Tab. The accessible name
// repeats the visible text.
QToolButton* flatButton(const QString& objectName, const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

LibraryToolbar::LibraryToolbar(MediaLibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("libraryToolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(6);

    m_up = flatButton(QStringLiteral("libraryUpButton"), QStringLiteral("Up one folder"), this);
    m_up->setIcon(LibraryStyle::icon(QStringLiteral("arrow.up")));
    m_up->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_up->setToolTip(QStringLiteral("Up one folder (Alt+Up)"));
    connect(m_up, &QToolButton::clicked, this, [this] { m_model.openParent(); });
    row->addWidget(m_up);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("libraryTitle"));
    QFont font = m_title->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    m_title->setFont(font);
    // Plain text makes folder names that look like markup show literally.
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title);

    m_crumbs = new QWidget(this);
    m_crumbs->setObjectName(QStringLiteral("libraryCrumbs"));
    m_crumbRow = new QHBoxLayout(m_crumbs);
    m_crumbRow->setContentsMargins(0, 0, 0, 0);
    m_crumbRow->setSpacing(0);
    row->addWidget(m_crumbs, 1);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("librarySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search this folder"));
    m_search->setAccessibleName(QStringLiteral("Search this folder"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LibraryStyle::icon(QStringLiteral("magnifyingglass"), 14),
                        QLineEdit::LeadingPosition);
    m_search->setMinimumWidth(180);
    m_search->setMaximumWidth(260);
    m_search->installEventFilter(this);
    // textEdited fires only on user edits, so the setText that echoes the model's search back does
    // not call setSearch again.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setSearch(text); });
    row->addWidget(m_search);

    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    // The Find shortcut works anywhere in the window. It focuses the field and selects its text so
    // typing replaces the old query.
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    addAction(find);

    connect(&m_model, &MediaLibraryModel::placeChanged, this, &LibraryToolbar::refresh);
    connect(&m_model, &MediaLibraryModel::searchChanged, this, [this] {
        // The field is overwritten only when it differs, which leaves the caret alone when the
        // change came from this field.
        if (m_search->text() != m_model.search())
            m_search->setText(m_model.search());
    });
    connect(&m_model, &MediaLibraryModel::foldersChanged, this, &LibraryToolbar::refresh);
    refresh();
}

void LibraryToolbar::refresh() {
    const bool folder = m_model.source().kind == Source::Case::folder;
    m_title->setText(m_model.title());
    m_up->setVisible(folder);
    // Up is shown for any folder place but enabled only below the root, where the path is
    // non-empty.
    m_up->setEnabled(folder && !m_model.path().isEmpty());
    m_search->setVisible(folder);
    // Takes out every crumb, chevron and the old stretch. A stretch has no widget, so deleting its
    // null widget does nothing.
    while (QLayoutItem* item = m_crumbRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (folder) {
        const QList<MediaLibraryModel::Crumb> crumbs = m_model.crumbs();
        for (int i = 0; i < crumbs.size(); ++i) {
            // Every crumb, including the first, is preceded by a chevron. The buttons are named
            // libraryCrumb0, libraryCrumb1 and so on by position.
            auto* chevron = new QLabel(m_crumbs);
            chevron->setPixmap(LibraryStyle::icon(QStringLiteral("chevron.right"), 12).pixmap(12, 12));
            m_crumbRow->addWidget(chevron);
            auto* crumb = flatButton(QStringLiteral("libraryCrumb%1").arg(i), crumbs[i].name, m_crumbs);
            const QString path = crumbs[i].path;
            // The path is captured by value, so the button opens the crumb it was built for even
            // after later refreshes.
            connect(crumb, &QToolButton::clicked, this,
                    [this, path] { m_model.open(m_model.source(), path); });
            m_crumbRow->addWidget(crumb);
        }
    }
    // The trailing stretch keeps the crumbs packed to the left; it is added for every kind of
    // place.
    m_crumbRow->addStretch(1);
}

bool LibraryToolbar::eventFilter(QObject* watched, QEvent* event) {
    // Escape is consumed only when there is text to clear. With an empty field the key passes on
    // to other handlers.
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_search->text().isEmpty()) {
        m_search->clear();
        // clear() does not emit textEdited, so the model's search has to be reset explicitly.
        m_model.setSearch(QString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
