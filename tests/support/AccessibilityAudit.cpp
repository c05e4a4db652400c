/*
 * Walks every descendant of a root widget, keeps the shown controls of the root's own window, and
 * asks Qt's accessibility layer how each would be presented, adding one text line per problem
 * found. The anonymous-namespace helpers format the offender label, decide what counts as a
 * control and test for a label relation. offenders() combines them and returns the list, which is
 * empty when nothing is wrong. A widget that fails several checks appears once for each.
 */
#include "support/AccessibilityAudit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

namespace {

// Falls back to "?" when the object name is empty, so a line reads "? (QPushButton)" rather than "
// (QPushButton)".
QString who(const QWidget* widget) {
    const QString name = widget->objectName().isEmpty() ? QStringLiteral("?") : widget->objectName();
    return name + QStringLiteral(" (") + QString::fromLatin1(widget->metaObject()->className()) +
           QStringLiteral(")");
}

// Any of the typed interactive widgets counts, and so does any other widget whose focus policy
// includes Tab, since a keyboard user can land on it.
bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
           (widget->focusPolicy() & Qt::TabFocus);
}

bool hasLinkedLabel(QAccessibleInterface* iface) {
    return !iface->relations(QAccessible::Label).isEmpty();
}

} // namespace

namespace AccessibilityAudit {

QStringList offenders(QWidget* root) {
    QStringList out;
    // Only a top-level root is checked for a Window or Dialog role; a root that is itself a child
    // skips that check.
    if (root->isWindow()) {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(root);
        if (!window || (window->role() != QAccessible::Window && window->role() != QAccessible::Dialog))
            out << who(root) + QStringLiteral(": the window does not read as a window");
    }
    // findChildren is recursive, so nested panels and child dialogs come back too; the window test
    // below drops widgets that belong to another window.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (widget->window() != root->window() || !widget->isVisible() || !isControl(widget))
            continue;
        // Scroll bars are never in the Tab chain, and screen readers name them by their area.
        if (qobject_cast<QScrollBar*>(widget))
            continue;
        // A line edit inside an editable combo box or a spin box speaks through its owner.
        if (qobject_cast<QLineEdit*>(widget) && (qobject_cast<QComboBox*>(widget->parentWidget()) ||
                                                 qobject_cast<QAbstractSpinBox*>(widget->parentWidget())))
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        if (!iface) {
            out << who(widget) + QStringLiteral(": nothing for a screen reader");
            continue;
        }
        // Trimmed, so a name made only of spaces counts as missing.
        const QString name = iface->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            out << who(widget) + QStringLiteral(": no name");
        // A control that reports Client or NoRole is flagged, because neither role says what kind
        // of control it is.
        if (iface->role() == QAccessible::Client || iface->role() == QAccessible::NoRole)
            out << who(widget) + QStringLiteral(": reads as a filler, not as what it is");
        if (qobject_cast<QComboBox*>(widget) && !hasLinkedLabel(iface))
            out << who(widget) + QStringLiteral(": no label linked to it");
        // Adds a more specific line for a non-view scroll area that Tab can reach; item views are
        // left to the general name check above.
        if (qobject_cast<QAbstractScrollArea*>(widget) && !qobject_cast<QAbstractItemView*>(widget) &&
            (widget->focusPolicy() & Qt::TabFocus) && name.isEmpty())
            out << who(widget) + QStringLiteral(": a scroll area in the Tab chain with no name");
    }
    return out;
}

} // namespace AccessibilityAudit
