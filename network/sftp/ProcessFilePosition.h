#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// How far a running process has read into a local file: the offset of the descriptor it holds the
// file open with, from /proc. An upload's sftp reads the file in order, a few requests ahead of
// what the server has acknowledged, so this is its progress without another connection. Any
// thread; a process that has ended, or does not (yet) hold the file open, gives none.
namespace ProcessFilePosition {

// The offset of `pid`'s descriptor open on the same file as `file` (the same device and inode).
std::optional<qint64> of(qint64 pid, const QString& file);

// The "pos:" field of a /proc/<pid>/fdinfo/<fd> text.
std::optional<qint64> parseFdInfo(QByteArrayView text);

} // namespace ProcessFilePosition
