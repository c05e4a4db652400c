/*
 * Lays out a symbol, a bold enlarged title, a dimmed wrapping line of text and a button in a
 * column between two stretches. show() fills these pieces and hides the symbol, text and button
 * when they are given empty.
 */
#include "library/ui/LibraryEmptyState.h"

#include "library/ui/LibraryStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LibraryEmptyState::LibraryEmptyState(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    // The stretch below is twice the one above, so the group sits a third of the way down rather
    // than in the middle.
    column->addStretch(1);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(m_symbol);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    // The title is 1.3 times the label's default point size.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    m_title->setFont(font);
    column->addWidget(m_title);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("emptyStateText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // Long text wraps within 460 pixels instead of spanning a wide window.
    m_text->setMaximumWidth(460);
    QPalette dim = m_text->palette();
    dim.setColor(QPalette::WindowText, LibraryStyle::secondaryText());
    m_text->setPalette(dim);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("emptyStateButton"));
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    connect(m_button, &QPushButton::clicked, this, &LibraryEmptyState::buttonClicked);
    column->addStretch(2);
}

void LibraryEmptyState::show(const QString& symbol, const QString& title, const QString& text,
                             const QString& button) {
    // The symbol is drawn as a 44-pixel pixmap of the named icon.
    m_symbol->setPixmap(LibraryStyle::icon(symbol, 44).pixmap(44, 44));
    m_symbol->setVisible(!symbol.isEmpty());
    m_title->setText(title);
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    m_button->setText(button);
    m_button->setAccessibleName(button);
    m_button->setVisible(!button.isEmpty());
    // The widget's accessible name and description follow the title and text.
    setAccessibleName(title);
    setAccessibleDescription(text);
}

QString LibraryEmptyState::title() const {
    return m_title->text();
}

QString LibraryEmptyState::text() const {
    return m_text->text();
}
