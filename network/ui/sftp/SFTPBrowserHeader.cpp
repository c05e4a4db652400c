/*
 * Builds the header row and keeps it following the model. pathChanged and loadingChanged both run
 * follow, which enables Back only when the path has a parent, shows the busy bar while loading,
 * and rebuilds the title. resizeEvent elides the stored full title again for the new width. Back
 * loads the parent through the model, and Refresh calls the model's refresh.
 */
#include "network/ui/sftp/SFTPBrowserHeader.h"

#include "common/ui/Symbols.h"
#include "network/ui/sftp/SFTPBrowserModel.h"
#include "network/ui/sftp/SFTPBrowserText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace {

constexpr int kSymbolSize = 16;

} // namespace

SFTPBrowserHeader::SFTPBrowserHeader(SFTPBrowserModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("header"));
    // The icons take the window text colour once, at construction.
    const QColor text = palette().color(QPalette::WindowText);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setToolTip(QStringLiteral("Back to the enclosing folder"));
    m_back->setIcon(Symbols::icon(QStringLiteral("chevron.left"), kSymbolSize, text));
    m_back->setAutoRaise(true);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    QFont headline = m_title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    m_title->setFont(headline);
    // The Ignored horizontal policy lets the label shrink below its text's width, so a long title
    // never widens the header; elideTitle then fits the text to whatever width it gets.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("loadingIndicator"));
    m_busy->setAccessibleName(QStringLiteral("Loading"));
    // Range 0 to 0 makes the bar an endless busy animation.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(48, 8);

    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setText(QStringLiteral("Refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), kSymbolSize, text));
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refresh->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(m_back);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_busy);
    layout->addWidget(m_refresh);

    connect(m_back, &QToolButton::clicked, this, [this] {
        // At the root parent() gives nothing and the click does nothing, though follow has already
        // disabled the button there.
        if (const auto parentPath = m_model->parent())
            m_model->load(*parentPath);
    });
    connect(m_refresh, &QToolButton::clicked, m_model, &SFTPBrowserModel::refresh);
    connect(m_model, &SFTPBrowserModel::pathChanged, this, &SFTPBrowserHeader::follow);
    connect(m_model, &SFTPBrowserModel::loadingChanged, this, &SFTPBrowserHeader::follow);
    follow();
}

void SFTPBrowserHeader::follow() {
    m_back->setEnabled(m_model->parent().has_value());
    m_busy->setVisible(m_model->loading());
    // The full title is kept apart from the label's text, so each elision starts from the whole
    // title and not from an already shortened one.
    m_fullTitle = SFTPBrowserText::title(m_model->path());
    m_title->setToolTip(m_fullTitle);
    m_title->setAccessibleName(m_fullTitle);
    elideTitle();
}

void SFTPBrowserHeader::elideTitle() {
    const int width = m_title->width();
    // Before layout gives the label a width, or while the header is hidden, the full title is set;
    // resizeEvent elides it once a width exists. Eliding on the left keeps the deepest folder's
    // name.
    m_title->setText(width > 0 && isVisible()
                         ? m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideLeft, width)
                         : m_fullTitle);
}

void SFTPBrowserHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideTitle();
}
