#pragma once

#include <QByteArrayView>
#include <QString>

// Text that reaches a terminal only as text. A file name (or a tool's message quoting one) may hold
// control characters; printed raw, they would move the cursor, retitle the window or start a line
// that looks like one of ours. Pure functions; any thread.
namespace TerminalText {

// `bytes` (UTF-8 where they are) with every control character written out: \t, \n, \r and \e
// by name, the other C0 controls and DEL as \xNN, the C1 controls (U+0080 to U+009F) as \u{NN},
// and each byte that is not part of valid UTF-8 as \xNN. Everything else, backslashes included,
// is left as it is.
QString escaped(QByteArrayView bytes);
QString escaped(const QByteArray& bytes);
QString escaped(const QString& text);

// A compact JSON text with DEL and the C1 controls inside its strings written as \u00NN, the
// same strings to a JSON reader; JSON itself already escapes the C0 controls.
QString jsonEscaped(const QString& json);

} // namespace TerminalText
