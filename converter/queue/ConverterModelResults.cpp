// The sentences a finished tool run turns into.
#include "converter/queue/ConverterModel.h"

#include "common/MediaApp.h"
#include "converter/queue/OutputFile.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// True as soon as any marker occurs in the text; the match is case-sensitive, so callers pass
// lowercased text with lowercase markers.
bool containsAny(const QString& text, std::initializer_list<const char*> markers) {
    for (const char* marker : markers)
        if (text.contains(QLatin1String(marker)))
            return true;
    return false;
}

// The tool names the file a line is about at its start ("/path/clip.mp4: Permission denied").
bool namesInput(const QString& line, const QString& input) {
    // Without this guard an empty input would make the prefix a bare ":", and any line starting
    // with a colon would count as naming the input.
    if (input.isEmpty())
        return false;
    // Either the full path or only the file name may come before the colon, so "clip.mp4: Invalid
    // data" names "/path/clip.mp4".
    return line.startsWith(input + QLatin1Char(':')) ||
           line.startsWith(QFileInfo(input).fileName() + QLatin1Char(':'));
}

} // namespace

// No failure text means done at `output`, and the cancel sentence means cancelled; any other text
// is tested against known tool messages in a fixed order, and the first match picks the sentence
// shown.
ConverterModel::Status ConverterModel::statusForResult(const std::optional<QString>& failure,
                                                       const ConvertTarget& target, const QString& output,
                                                       const QString& input) {
    if (!failure)
        return Status::done(output);
    if (*failure == ConvertControl::cancelledText())
        return Status::cancelled();
    // Matching uses a lowercased copy, while `lines` keeps the tool's own case for the fallback
    // sentence.
    const QString text = failure->toLower();
    const QStringList lines = failure->split(QLatin1Char('\n'));
    const bool aboutInput = std::any_of(lines.cbegin(), lines.cend(),
                                        [&input](const QString& line) { return namesInput(line, input); });
    // First: a full disk also makes the muxer's header fail with "(incorrect codec parameters ?)".
    if (containsAny(text, {"no space left", "disk quota exceeded"}))
        return Status::failed(OutputFile::diskFullMessage());
    if (target.id == QLatin1String("mp4-copy") &&
        (text.contains(QLatin1String("codec")) || text.contains(QLatin1String("not supported")) ||
         text.contains(QLatin1String("could not find tag"))))
        return Status::failed(QStringLiteral(
            "This video's format can't go into MP4 without converting. Choose MP4 (H.264) instead."));
    // A denial on a line that names the source means the source can't be read; otherwise the
    // denial is reported as being about the output.
    if (text.contains(QLatin1String("permission denied")))
        return Status::failed(aboutInput ? unreadableMessage() : OutputFile::notAllowedMessage());
    // "invalid argument" counts as damage only when some line names the input.
    if (containsAny(text, {"invalid data", "end of file", "failed to read frame size", "moov atom not found",
                           "could not find codec parameters"}) ||
        (aboutInput && text.contains(QLatin1String("invalid argument"))))
        return Status::failed(damagedMessage());
    // The first line with text is shown, so "\nError opening file" gives "Error opening file"; if
    // every line is blank, the whole text is shown.
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            return Status::failed(line);
    return Status::failed(*failure);
}

QString ConverterModel::damagedMessage() {
    return QStringLiteral("This file looks damaged or isn't really a video or audio file.");
}

QString ConverterModel::incompleteMessage() {
    return QStringLiteral("The converted file came out incomplete, so it wasn't kept.");
}

QString ConverterModel::endedEarlyMessage() {
    return QStringLiteral("The file ended early or was changed while it was converting, so the result "
                          "wasn't kept.");
}

QString ConverterModel::unreadableMessage() {
    // The same sentence adding the file would have given.
    return FolderScan::sentence(FolderScan::SkipReason::unreadable, false);
}

QString ConverterModel::ffmpegMissingMessage() {
    return QStringLiteral("The converter's FFmpeg is missing from ") + MediaApp::name() +
           QStringLiteral(". Reinstall ") + MediaApp::name() + QLatin1Char('.');
}
