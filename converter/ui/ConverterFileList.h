#pragma once

#include "converter/queue/FolderScan.h"

#include <QList>
#include <QTimer>
#include <QWidget>

class ConverterListView;
class ConverterModel;
class ElidedLabel;
class QLabel;
class QPushButton;

// The list of files: a header with the count, the skipped note, "Add Files…" and "Clear
// Finished", and below it the rows in list order, painted by one view (ConverterListView). The
// header follows the model once per event-loop turn, however many items a folder brought.
// Main thread.
class ConverterFileList : public QWidget {
    Q_OBJECT

public:
    explicit ConverterFileList(ConverterModel& model, QWidget* parent = nullptr);

    ConverterListView* view() const { return m_view; }

    // "1 file", "2 files".
    static QString countText(int count);
    // A part per reason: "· 3 skipped (not a format <name> converts) · 1 skipped (can't be read)".
    static QString skippedText(const QList<FolderScan::Skipped>& skipped);

Q_SIGNALS:
    void chooseRequested();

private:
    void refreshHeader();

    ConverterModel& m_model;
    QLabel* m_count = nullptr;
    ElidedLabel* m_skipped = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_clear = nullptr;
    ConverterListView* m_view = nullptr;
    QTimer m_header;
};
