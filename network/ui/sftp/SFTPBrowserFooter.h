#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class SFTPBrowserModel;

// Under the SFTP browser's list: the last failure with a warning symbol, the running transfer
// (its status line, a progress bar with bytes and speed, and "Cancel"), and the hint about
// opening and dropping. Follows the model. Main thread.
class SFTPBrowserFooter : public QWidget {
    Q_OBJECT
public:
    SFTPBrowserFooter(SFTPBrowserModel* model, QWidget* parent = nullptr);

private:
    void updateError();
    void updateTransfer();

    SFTPBrowserModel* m_model;
    QWidget* m_errorRow;
    QLabel* m_error;
    QWidget* m_transferRow;
    QLabel* m_status;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    QPushButton* m_cancel;
};
