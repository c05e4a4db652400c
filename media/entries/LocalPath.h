#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// A local file's path as the file system holds it: its exact bytes. Qt turns file names into
// text with the file-name encoding (UTF-8), and a name whose bytes do not decode (a Latin-1
// "caf\xe9.png" from an old disk or share) cannot go through that text and come back: as text it
// names no file. The player keeps such a path as bytes from where it is read (a folder listing, a
// command-line argument, a file URL made from the bytes) to every call that opens the file.
// A plain value; any thread.
class LocalPath {
public:
    LocalPath() = default;
    // A path Qt gives as text: its bytes in the file-name encoding. Implicit, since every path a
    // Qt API hands over (a chooser, a test's folder) is such a text.
    LocalPath(const QString& path);
    static LocalPath fromBytes(const QByteArray& bytes);
    // The path of a file URL, byte for byte: a URL made by url() (or by GLib's
    // g_filename_to_uri) keeps undecodable bytes as percent escapes, which this reads back.
    // Empty for a URL that is not a local file.
    static LocalPath fromUrl(const QUrl& url);

    const QByteArray& bytes() const { return m_bytes; }
    const char* constData() const { return m_bytes.constData(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // Whether the bytes decode in the file-name encoding, so that text() names the file and Qt's
    // file APIs, QProcess arguments and the like can take it.
    bool readable() const;
    // The path as text, with U+FFFD for bytes that do not decode: for showing, and for Qt's file
    // APIs when readable().
    QString text() const;
    // The last path component as text (U+FFFD for bytes that do not decode): the name shown.
    QString fileName() const;
    // The file URL of the bytes: equal to QUrl::fromLocalFile(text()) when readable(), and with
    // the undecodable bytes percent-escaped otherwise.
    QUrl url() const;
    // `name` (bytes of one path component) inside this folder.
    LocalPath child(const QByteArray& name) const;
    // The folder holding the file, and the path with "." and ".." resolved, on the bytes.
    LocalPath folder() const;
    LocalPath cleaned() const;

    bool operator==(const LocalPath& other) const = default;

private:
    QByteArray m_bytes;
};
