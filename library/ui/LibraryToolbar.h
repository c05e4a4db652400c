#pragma once

#include <QWidget>

class MediaLibraryModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

// The bar over the library's content: the place's title, its crumbs (each opens its own path),
// "Up one folder" and the search field ("Search this folder"), bound to the model's search.
// Ctrl+F goes to the search field; Escape there clears it. Main thread.
class LibraryToolbar : public QWidget {
    Q_OBJECT

public:
    explicit LibraryToolbar(MediaLibraryModel& model, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MediaLibraryModel& m_model;
    QLabel* m_title = nullptr;
    QWidget* m_crumbs = nullptr;
    QHBoxLayout* m_crumbRow = nullptr;
    QToolButton* m_up = nullptr;
    QLineEdit* m_search = nullptr;
};
