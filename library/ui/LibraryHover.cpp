/*
 * Hands out one lazily created hover key parented to the application. setKey emits changed only
 * when the key really changes, and it remembers the key it replaced.
 */
#include "library/ui/LibraryHover.h"

#include <QCoreApplication>

LibraryHover& LibraryHover::shared() {
    static LibraryHover* instance = new LibraryHover(QCoreApplication::instance());
    return *instance;
}

LibraryHover::LibraryHover(QObject* parent)
    : QObject(parent) {}

void LibraryHover::setKey(const std::optional<QString>& key) {
    if (key == m_key)
        return;
    m_previous = m_key;
    m_key = key;
    Q_EMIT changed();
}

void LibraryHover::clearIf(const QString& key) {
    if (isHovered(key))
        setKey(std::nullopt);
}
