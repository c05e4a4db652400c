#pragma once

#include <QUrl>

#include <optional>

// The player's "Convert…": hands a local file to QuorvaneConverter through its D-Bus method
// ConvertFiles (which starts it through D-Bus activation when it is not running), or, without a
// session bus or an answer, starts the converter's program with the file. Main thread; returns at
// once. A file whose name does not decode as text is not handed over: the converter reads
// names as text and would not find it.
namespace ConverterHandOff {

inline const QString service = QStringLiteral("org.halcyrin.QuorvaneConverter");
inline const QString path = QStringLiteral("/org/halcyrin/QuorvaneConverter");
inline const QString method = QStringLiteral("ConvertFiles");

// The converter's program: next to ours when installed together, else found on the PATH.
QString program();
// Hands the file over; the sentence to show instead when it can't be (its name does not decode).
std::optional<QString> convert(const QUrl& file);

} // namespace ConverterHandOff
