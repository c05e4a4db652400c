/*
 * Builds the footer's error row, transfer row and hint, and keeps them in step with the model. The
 * model's error, status, progress and transferring signals drive the two update methods, which
 * show or hide the rows. Cancel is wired straight to the model's cancel. Both updates run once at
 * the end of the constructor, so the footer matches the model before any signal arrives.
 */
#include "network/ui/sftp/SFTPBrowserFooter.h"

#include "common/ui/Symbols.h"
#include "network/ui/sftp/SFTPBrowserModel.h"
#include "network/ui/sftp/SFTPBrowserText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The bar counts in steps of this many bytes, so sizes past 2 GB fit its int range.
constexpr qint64 kBarUnit = 1024;

} // namespace

SFTPBrowserFooter::SFTPBrowserFooter(SFTPBrowserModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("footer"));
    m_errorRow = new QWidget(this);
    auto* symbol = new QLabel(m_errorRow);
    // The symbol is drawn here once, 14 units in a fixed amber, at this widget's device pixel
    // ratio at construction.
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 14,
                                      QColor(0xd9, 0x8c, 0x1f), devicePixelRatioF()));
    symbol->setObjectName(QStringLiteral("errorSymbol"));
    symbol->setAccessibleName(QStringLiteral("Error"));
    m_error = new QLabel(m_errorRow);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setWordWrap(true);
    // The failure text can be selected so it can be copied.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(symbol, 0, Qt::AlignTop);
    errorLayout->addWidget(m_error, 1);

    m_transferRow = new QWidget(this);
    m_status = new QLabel(m_transferRow);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_progress = new QProgressBar(m_transferRow);
    m_progress->setObjectName(QStringLiteral("transferProgress"));
    m_progress->setAccessibleName(QStringLiteral("Transfer progress"));
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(10);
    m_progressText = new QLabel(m_transferRow);
    m_progressText->setObjectName(QStringLiteral("progressLabel"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_transferRow);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    auto* transferLayout = new QHBoxLayout(m_transferRow);
    transferLayout->setContentsMargins(0, 0, 0, 0);
    auto* lines = new QVBoxLayout;
    lines->addWidget(m_status);
    lines->addWidget(m_progress);
    lines->addWidget(m_progressText);
    transferLayout->addLayout(lines, 1);
    transferLayout->addWidget(m_cancel, 0, Qt::AlignVCenter);

    auto* hint = new QLabel(SFTPBrowserText::hint(), this);
    hint->setObjectName(QStringLiteral("hintLabel"));
    QPalette muted = hint->palette();
    // Copying the palette's placeholder colour into WindowText draws the hint in the current
    // palette's muted colour.
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    hint->setPalette(muted);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->addWidget(m_errorRow);
    layout->addWidget(m_transferRow);
    layout->addWidget(hint);

    connect(m_cancel, &QPushButton::clicked, m_model, &SFTPBrowserModel::cancel);
    connect(m_model, &SFTPBrowserModel::errorChanged, this, &SFTPBrowserFooter::updateError);
    connect(m_model, &SFTPBrowserModel::statusChanged, this, &SFTPBrowserFooter::updateTransfer);
    connect(m_model, &SFTPBrowserModel::progressChanged, this, &SFTPBrowserFooter::updateTransfer);
    connect(m_model, &SFTPBrowserModel::transferringChanged, this, &SFTPBrowserFooter::updateTransfer);
    updateError();
    updateTransfer();
}

void SFTPBrowserFooter::updateError() {
    m_error->setText(m_model->error());
    // The model clears its error with an empty string, and that hides the whole row, symbol
    // included.
    m_errorRow->setVisible(!m_model->error().isEmpty());
}

void SFTPBrowserFooter::updateTransfer() {
    // The row stays up while any transfer runs or while a status line is set. An upload starts
    // with an empty status, and transferring alone keeps the row shown until uploadNext sets its
    // line.
    const bool running = m_model->transferring() || !m_model->status().isEmpty();
    m_transferRow->setVisible(running);
    m_status->setText(m_model->status());
    const SFTPBrowserModel::Progress& progress = m_model->progress();
    // With a known total the bar counts in kiB. For 3 GiB (3,221,225,472 bytes) the range is 0 to
    // 3,145,728, and 1,610,612,736 bytes read sets the value to 1,572,864, half the bar. qMax
    // keeps a total under 1024 bytes from giving range 0 to 0: for 500 bytes the range is 0 to 1
    // and the value 0. qMin stops the bar from passing its end when more bytes than the total are
    // reported.
    if (progress.total > 0) {
        m_progress->setRange(0, int(qMax<qint64>(1, progress.total / kBarUnit)));
        m_progress->setValue(int(qMin(progress.bytes, progress.total) / kBarUnit));
    } else {
        // Range 0 to 0 turns the bar into a busy indicator while the size is unknown.
        m_progress->setRange(0, 0);
    }
    // The bytes-and-speed text shows only while the row is up and something is known; otherwise it
    // is cleared, so an ended transfer leaves no stale numbers.
    m_progressText->setText(
        running && (progress.bytes > 0 || progress.total > 0)
            ? SFTPBrowserText::progress(progress.bytes, progress.total, progress.bytesPerSecond)
            : QString());
}
