#pragma once

#include <QStringList>

class QWidget;

// What a screen reader would miss in a window: every shown control under `root` is checked for
// a name, a role other than "filler", a label linked to each combo box, and no nameless scroll
// area in the Tab chain; the window itself must read as a window. Each offender is one line,
// "objectName (Class): what is missing", so a failing test names them all.
namespace AccessibilityAudit {

QStringList offenders(QWidget* root);

} // namespace AccessibilityAudit
