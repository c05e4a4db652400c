#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;
class SFTPBrowserModel;

// The SFTP browser's header: the back button (to the folder above), the folder's title elided at
// its start so the deepest part stays readable, a busy bar while a listing runs, and "Refresh".
// Follows the model's path and loading state. Main thread.
class SFTPBrowserHeader : public QWidget {
    Q_OBJECT
public:
    SFTPBrowserHeader(SFTPBrowserModel* model, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void elideTitle();

    SFTPBrowserModel* m_model;
    QToolButton* m_back;
    QLabel* m_title;
    QProgressBar* m_busy;
    QToolButton* m_refresh;
    QString m_fullTitle;
};
