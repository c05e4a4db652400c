/*
 * Builds the file-list header and the list view over a ConverterModel, and keeps the header's
 * count, skipped note and Clear Finished button in step with the model. The constructor lays out
 * the widgets and wires the buttons to the model and to chooseRequested. It connects model signals
 * to refreshHeader, the one method that reads model state into the header. Insertions and removals
 * go through a zero-interval single-shot timer, so a burst of them costs one refresh, while
 * finishes and skip changes refresh at once.
 */
#include "converter/ui/ConverterFileList.h"

#include "converter/queue/ConverterModel.h"
#include "converter/ui/ConverterListView.h"
#include "converter/ui/ConverterStyle.h"
#include "converter/ui/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConverterFileList::ConverterFileList(ConverterModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setObjectName(QStringLiteral("fileList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("fileCount"));
    QFont headline = m_count->font();
    headline.setWeight(QFont::DemiBold);
    // The headline is 10% larger than the label's default size, e.g. 13 pt becomes 14.3 pt.
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    m_count->setFont(headline);
    header->addWidget(m_count);
    // Several reasons may not fit beside the buttons: the note is cut at its end, and its tooltip
    // and accessible name hold all of it.
    m_skipped = new ElidedLabel(this);
    m_skipped->setObjectName(QStringLiteral("skippedNote"));
    m_skipped->setElideMode(Qt::ElideRight);
    ConverterStyle::makeCaption(m_skipped);
    // Stretch factor 1 lets the note take the spare width, so it is elided before the buttons are
    // squeezed.
    header->addWidget(m_skipped, 1);
    // The buttons keep their own width when there is no note to take the room.
    header->addStretch(1);
    m_add = new QPushButton(QStringLiteral("Add Files…"), this);
    m_add->setObjectName(QStringLiteral("addFiles"));
    header->addWidget(m_add);
    m_clear = new QPushButton(QStringLiteral("Clear Finished"), this);
    m_clear->setObjectName(QStringLiteral("clearFinished"));
    header->addWidget(m_clear);
    column->addLayout(header);
    connect(m_add, &QPushButton::clicked, this, &ConverterFileList::chooseRequested);
    // Clearing goes straight to the model; the header follows through the model's itemRemoved
    // signal.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_model.clearFinished(); });

    m_view = new ConverterListView(m_model, this);
    column->addWidget(m_view, 1);

    // Run once now so the header is right before any model signal arrives.
    refreshHeader();
    // Told at most once per turn: a folder adds its files by the hundred.
    m_header.setObjectName(QStringLiteral("fileListHeader"));
    m_header.setSingleShot(true);
    m_header.setInterval(0);
    connect(&m_header, &QTimer::timeout, this, &ConverterFileList::refreshHeader);
    // Starts the timer only when it is idle, so a hundred inserts in one turn queue a single
    // refresh.
    const auto later = [this] {
        if (!m_header.isActive())
            m_header.start();
    };
    connect(&m_model, &ConverterModel::itemInserted, this, later);
    connect(&m_model, &ConverterModel::itemRemoved, this, later);
    connect(&m_model, &ConverterModel::itemFinished, this, &ConverterFileList::refreshHeader);
    connect(&m_model, &ConverterModel::skippedChanged, this, &ConverterFileList::refreshHeader);
}

QString ConverterFileList::countText(int count) {
    // Only exactly 1 is singular; 0 gives "0 files".
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString ConverterFileList::skippedText(const QList<FolderScan::Skipped>& skipped) {
    QStringList parts;
    const QMap<FolderScan::SkipReason, int> counts = FolderScan::counts(skipped);
    // Reasons come in SkipReason order because QMap sorts its keys; each part starts with "· ",
    // and parts are joined by one space.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        parts.append(QStringLiteral("· ") + FolderScan::countText(it.key(), it.value()));
    return parts.join(QLatin1Char(' '));
}

void ConverterFileList::refreshHeader() {
    m_count->setText(countText(int(m_model.items().size())));
    const int skipped = m_model.skipped();
    // With no skips the note is hidden and its text emptied, so an old note is not shown again
    // later.
    m_skipped->setVisible(skipped >= 1);
    m_skipped->setFullText(skipped >= 1 ? skippedText(m_model.skippedFiles()) : QString());
    m_clear->setVisible(m_model.hasFinished());
}
