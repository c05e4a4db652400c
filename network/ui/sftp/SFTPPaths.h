#pragma once

#include <QString>

#include <optional>

// Path rules of the SFTP browser: the remote folder above a folder, and where a remote file may
// be written locally. Pure functions; any thread.
namespace SFTPPaths {

// The folder above remote `path`: /srv/media → /srv, /srv → /, media → ., a/b → a. None for ".",
// "/" and "" (the start folder and the root have nothing above them).
std::optional<QString> parent(const QString& path);

// `name` inside local `folder`, when the cleaned result lies directly inside the cleaned folder;
// none for a name that is empty, ".", "..", holds a "/" or a NUL, or would land anywhere else. A
// server chooses the names, so nothing is written before this says where.
std::optional<QString> inside(const QString& folder, const QString& name);

// Whether local `file`, once cleaned, lies directly inside cleaned `folder`.
bool isDirectlyInside(const QString& folder, const QString& file);

} // namespace SFTPPaths
