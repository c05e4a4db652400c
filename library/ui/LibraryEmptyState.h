#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A centred message in place of a list: a symbol, a title, a line of text and, when given, one
// button ("Try Again"). Main thread.
class LibraryEmptyState : public QWidget {
    Q_OBJECT

public:
    explicit LibraryEmptyState(QWidget* parent = nullptr);

    // An empty `button` hides the button.
    void show(const QString& symbol, const QString& title, const QString& text, const QString& button = {});
    QString title() const;
    QString text() const;
    QPushButton* button() const { return m_button; }

Q_SIGNALS:
    void buttonClicked();

private:
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
};
