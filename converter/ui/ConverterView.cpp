/*
 * Builds the converter's column: a stack switching between the drop area and the file list, the
 * options panel, and the links. Model signals drive it: inserts and removals pick the stack's
 * page, and any change to items or kinds marks the Tab order stale, so `focusNextPrevChild`
 * rebuilds it only when Tab is pressed. File and folder choices open chooser panels whose answers
 * go straight to the model, as do drops anywhere on the view. `resizeEvent` moves the list's least
 * height with the view so the options keep theirs.
 */
#include "converter/ui/ConverterView.h"

#include "common/ui/TabOrder.h"
#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterFileList.h"
#include "converter/ui/ConverterOptionsPanel.h"
#include "converter/ui/ConverterStyle.h"
#include "converter/ui/DropArea.h"
#include "converter/ui/FileChooser.h"
#include "converter/ui/LegalLinks.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

ConverterView::ConverterView(ConverterModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("converterView"));
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(12);

    m_stack = new QStackedWidget(this);
    m_dropArea = new DropArea(m_stack);
    m_list = new ConverterFileList(m_model, m_stack);
    m_stack->addWidget(m_dropArea);
    m_stack->addWidget(m_list);
    // At the usual sizes the list keeps three rows in view; near the window's smallest (420 high)
    // it gives way down to its header and a row and a half, so the options below keep their whole
    // height (see resizeEvent).
    m_stack->setMinimumHeight(kListLeast);
    // Stretch 1 gives the stack all spare height; the options panel, at 0, keeps its own.
    column->addWidget(m_stack, 1);

    m_options = new ConverterOptionsPanel(m_model, this);
    column->addWidget(m_options, 0);
    m_links = new LegalLinks(true, this);
    column->addWidget(m_links);

    connect(m_dropArea, &DropArea::chooseRequested, this, &ConverterView::choose);
    connect(m_list, &ConverterFileList::chooseRequested, this, &ConverterView::choose);
    connect(m_options, &ConverterOptionsPanel::chooseFolderRequested, this, &ConverterView::chooseFolder);
    connect(&m_model, &ConverterModel::itemInserted, this, &ConverterView::showListOrDropArea);
    connect(&m_model, &ConverterModel::itemRemoved, this, &ConverterView::showListOrDropArea);
    for (auto signal :
         {&ConverterModel::itemInserted, &ConverterModel::itemRemoved, &ConverterModel::itemChanged})
        connect(&m_model, signal, this, [this] { m_tabsDue = true; });
    connect(&m_model, &ConverterModel::kindsChanged, this, [this] { m_tabsDue = true; });
    // Picks the first page from items already in the model, for which no insert signal will come.
    showListOrDropArea();
}

void ConverterView::choose() {
    auto* chooser = new FileChooser(FileChooser::Mode::filesAndFolders, QString(), window());
    // The panel answers later; QPointer lets the lambda see whether the model still exists by
    // then.
    QPointer<ConverterModel> model(&m_model);
    connect(chooser, &FileChooser::chosen, this, [model](const QStringList& paths) {
        if (model)
            model->add(paths);
    });
    chooser->open();
}

void ConverterView::chooseFolder() {
    auto* chooser = new FileChooser(FileChooser::Mode::folder, QString(), window());
    if (!m_model.folder().isEmpty())
        chooser->setDirectory(m_model.folder());
    QPointer<ConverterModel> model(&m_model);
    connect(chooser, &FileChooser::chosen, this, [model](const QStringList& paths) {
        // Only the first chosen path is used; an empty answer changes nothing.
        if (model && !paths.isEmpty())
            model->setFolder(paths.first());
    });
    chooser->open();
}

void ConverterView::refresh() {
    m_dropArea->refresh();
}

QStringList ConverterView::localPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        // Addresses that are not local, or have no local path, are dropped; the rest keep their
        // order.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

void ConverterView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying addresses are accepted, here and on each move, so only they reach
    // `dropEvent`.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ConverterView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ConverterView::dropEvent(QDropEvent* event) {
    const QStringList paths = localPaths(event->mimeData()->urls());
    // The drop is accepted even when no address is a local file; the model is called only with a
    // non-empty list.
    event->acceptProposedAction();
    if (!paths.isEmpty())
        m_model.add(paths);
}

void ConverterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ConverterStyle::paintBackdrop(painter, rect(), palette());
}

void ConverterView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on each show, so what changed while the view was hidden appears at once.
    refresh();
}

bool ConverterView::focusNextPrevChild(bool next) {
    // Put in order only when asked, so a folder of a thousand files costs nothing until Tab.
    if (std::exchange(m_tabsDue, false))
        TabOrder::apply(this);
    const bool moved = QWidget::focusNextPrevChild(next);
    // A row or card reached from outside its scrolling area comes into view.
    if (QWidget* focus = QApplication::focusWidget()) {
        // Every scroll area between the focus and this view scrolls it into view, innermost first,
        // so nested areas all reveal it.
        for (QWidget* up = focus->parentWidget(); up && up != this; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up))
                scroll->ensureWidgetVisible(focus);
        }
    }
    return moved;
}

void ConverterView::showListOrDropArea() {
    // The cast gives both branches of the conditional one type.
    m_stack->setCurrentWidget(m_model.items().isEmpty() ? static_cast<QWidget*>(m_dropArea) : m_list);
}

void ConverterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every point of height below the usual comes out of the list's least height, never the options'.
    const int least = std::clamp(height() - kUsualHeightWithoutList, kListLeastAtSmallest, kListLeast);
    if (m_stack->minimumHeight() != least)
        m_stack->setMinimumHeight(least);
}
