#pragma once

#include <QUrl>

// What picture a library card or tile shows: a local file's thumbnail, or the view's placeholder
// symbol. A plain value; any thread.
struct Thumb {
    enum class Case { none, file };
    Case kind = Case::none;
    QUrl url; // `file` only

    static Thumb none() { return {}; }
    static Thumb file(const QUrl& url) { return {Case::file, url}; }
    bool operator==(const Thumb& other) const = default;
};
