#pragma once

#include "library/model/LibraryCard.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

// The home page's banner: the card's large picture, its label ("Continue Watching", …), name,
// subtitle and progress, "Resume" or "Play", the rating buttons and the hide button. Main thread.
class LibraryBanner : public QWidget {
    Q_OBJECT

public:
    explicit LibraryBanner(QWidget* parent = nullptr);

    void setCard(const LibraryCard& card, const QString& label);
    const std::optional<LibraryCard>& card() const { return m_card; }
    QPushButton* playButton() const { return m_play; }

Q_SIGNALS:
    void playRequested(const LibraryCard& card);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshMarks();

    std::optional<LibraryCard> m_card;
    QLabel* m_label = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_play = nullptr;
    QList<QToolButton*> m_ratings;
    QToolButton* m_hide = nullptr;
};
