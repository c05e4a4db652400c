#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The key of the library card under the pointer, shared by every card view of the window, so at
// most one card shows its hover controls even when the pointer crosses from one shelf into the
// next faster than the shelves hear of it. Views set it from mouse moves and repaint the cards
// whose key it names before and after a change. Main thread only; `shared()` lives as long as
// the application.
class LibraryHover : public QObject {
    Q_OBJECT

public:
    static LibraryHover& shared();
    explicit LibraryHover(QObject* parent = nullptr);

    // None while the pointer is over no card.
    const std::optional<QString>& key() const { return m_key; }
    bool isHovered(const QString& key) const { return m_key && *m_key == key; }
    // The previous key, so a view can repaint the card that lost the hover.
    const std::optional<QString>& previousKey() const { return m_previous; }

    void setKey(const std::optional<QString>& key);
    // The pointer left the card with `key`: forgets the key only when it is still that card's, so
    // a late leave never takes the hover away from the card entered since.
    void clearIf(const QString& key);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_key;
    std::optional<QString> m_previous;
};
