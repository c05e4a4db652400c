#pragma once

#include <QList>

class QWidget;

// Tab in the order a window reads: top to bottom, left to right, as its layouts place the
// controls, whenever they were created (rows and format cards made later otherwise come last).
// Pure widget-tree logic; main thread.
namespace TabOrder {

// The controls under `root` that Tab can reach, in layout order: a widget with a layout gives its
// layout's widgets in order (nested layouts depth first), then any other children; a control that
// takes Tab is listed and not entered.
QList<QWidget*> inLayoutOrder(QWidget* root);

// Chains `root`'s reachable controls with QWidget::setTabOrder in layout order.
void apply(QWidget* root);

} // namespace TabOrder
