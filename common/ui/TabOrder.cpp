/*
 * Walks a widget tree to list the controls Tab can reach in the order their layouts place them,
 * then chains them with setTabOrder. visit, visitChildren and visitLayout recurse into each other.
 * A widget's layout items come first, then any children the layout did not hold.
 */
#include "common/ui/TabOrder.h"

#include <QLayout>
#include <QSet>
#include <QWidget>

namespace {

void visit(QWidget* widget, QList<QWidget*>& out);

void visitLayout(QLayout* layout, QList<QWidget*>& out, QSet<QWidget*>& seen) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* child = item->widget()) {
            // Recorded so the later pass over children() does not list a laid-out widget a second
            // time.
            seen.insert(child);
            visit(child, out);
        } else if (QLayout* inner = item->layout()) {
            visitLayout(inner, out, seen);
        }
    }
}

void visitChildren(QWidget* widget, QList<QWidget*>& out) {
    QSet<QWidget*> seen;
    if (QLayout* layout = widget->layout())
        visitLayout(layout, out, seen);
    // Children outside any layout (a scroll area's viewport and what it shows) in creation order.
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !seen.contains(child))
            visit(child, out);
    }
}

void visit(QWidget* widget, QList<QWidget*>& out) {
    if (widget->isWindow())
        return;
    // A widget with a focus proxy is not listed itself; the walk goes on into its children
    // instead.
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy()) {
        out.append(widget);
        return;
    }
    visitChildren(widget, out);
}

} // namespace

namespace TabOrder {

QList<QWidget*> inLayoutOrder(QWidget* root) {
    QList<QWidget*> out;
    visitChildren(root, out);
    return out;
}

void apply(QWidget* root) {
    const QList<QWidget*> order = inLayoutOrder(root);
    // Links each control to the next; with fewer than two controls nothing is changed.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

} // namespace TabOrder
