/*
 * Implements the command-line converter, driven by a ConverterModel. parse separates options from
 * inputs and keeps each argument's original bytes. start applies remembered and given choices,
 * checks each input by its bytes and adds the readable ones. onAdded reports skipped entries, then
 * waits either for estimates (checkEstimates) or for probes before convertAll. onItemFinished
 * prints one line or JSON object per file, and checkDone ends the run. end emits finished once
 * with the exit status. On a terminal, a progress block on stderr is cleared and redrawn around
 * every written line.
 */
#include "app/cli/ConvertCommand.h"

#include "app/cli/TerminalText.h"
#include "common/MediaApp.h"
#include "common/QuitSignals.h"
#include "converter/estimate/SizeText.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The JSON line of an input that gets no conversion: refused ("failed") or left out ("skipped").
QJsonObject unconverted(const QString& input, const QString& status, const QString& message) {
    // Every null field keeps refused and skipped lines under the same keys as converted ones.
    return QJsonObject{{QStringLiteral("input"), input},         {QStringLiteral("kind"), QJsonValue()},
                       {QStringLiteral("target"), QJsonValue()}, {QStringLiteral("status"), status},
                       {QStringLiteral("output"), QJsonValue()}, {QStringLiteral("message"), message},
                       {QStringLiteral("size"), QJsonValue()},   {QStringLiteral("estimate"), QJsonValue()}};
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// The size of a file, or of every file in a folder (the pages of a PDF).
qint64 sizeOnDisk(const QString& path) {
    // A missing file counts as 0; a folder sums the files at every depth below it, hidden ones
    // included.
    const QFileInfo info(path);
    if (!info.isDir())
        return info.exists() ? info.size() : 0;
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

QString statusId(const ConverterModel::Status& status) {
    // Any state other than done or cancelled is reported as "failed".
    switch (status.state) {
    case ConverterModel::Status::State::done:
        return QStringLiteral("done");
    case ConverterModel::Status::State::cancelled:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("failed");
    }
}

} // namespace

// ---- arguments

ConvertCommand::Parsed ConvertCommand::parse(const QStringList& arguments) {
    // Text arguments get their bytes from encodeName, so both lists have the same length and
    // order.
    QList<QByteArray> bytes;
    bytes.reserve(arguments.size());
    for (const QString& argument : arguments)
        bytes.append(QFile::encodeName(argument));
    return parse(arguments, bytes);
}

// The original bytes are kept next to the decoded text, so a name that does not decode can still
// be found on disk.
ConvertCommand::Parsed ConvertCommand::parseBytes(const QList<QByteArray>& arguments) {
    QStringList text;
    text.reserve(arguments.size());
    for (const QByteArray& argument : arguments)
        text.append(QFile::decodeName(argument));
    return parse(text, arguments);
}

ConvertCommand::Parsed ConvertCommand::parse(const QStringList& arguments, const QList<QByteArray>& bytes) {
    Parsed parsed;
    Options& options = parsed.options;
    bool onlyFiles = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        // A lone "-" and everything after "--" are inputs, even if they start with a dash.
        if (onlyFiles || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            options.inputs.append(argument);
            // inputBytes stays index-aligned with inputs; start relies on that to check each input
            // by its bytes.
            options.inputBytes.append(bytes.at(i));
            continue;
        }
        if (argument == QLatin1String("--")) {
            onlyFiles = true;
            continue;
        }
        QString value;
        QByteArray valueBytes;
        bool hasValue = false;
        // Only long options take "=": "--to=mp4" gives argument "--to" and value "mp4", and the
        // bytes are split at their own first "=".
        if (argument.startsWith(QLatin1String("--")) && argument.contains(QLatin1Char('='))) {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            value = argument.mid(equals + 1);
            valueBytes = bytes.at(i).mid(bytes.at(i).indexOf('=') + 1);
            argument = argument.left(equals);
            hasValue = true;
        }
        // Without "=", the next argument is consumed: "--to mp4" advances i, so "mp4" does not
        // become an input. As the last argument, it sets an error.
        const auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size()) {
                parsed.error = argument + QStringLiteral(" needs a value.");
                return false;
            }
            value = arguments.at(++i);
            valueBytes = bytes.at(i);
            return true;
        };
        // A switch given a value, such as "--json=1", is an error.
        const auto noValue = [&]() -> bool {
            if (hasValue)
                parsed.error = argument + QStringLiteral(" takes no value.");
            return !hasValue;
        };

        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            if (!noValue())
                return parsed;
            options.help = true;
        } else if (argument == QLatin1String("--to")) {
            if (!takeValue())
                return parsed;
            // --to can be repeated; each id is collected, and choices later picks one per kind.
            options.to.append(value.trimmed());
        } else if (argument == QLatin1String("--quality")) {
            if (!takeValue())
                return parsed;
            // An unknown quality id leaves the optional empty, which is reported at once.
            options.quality = ConvertQuality::fromId(value.trimmed());
            if (!options.quality) {
                parsed.error = QStringLiteral("The quality must be best, balanced or small.");
                return parsed;
            }
        } else if (argument == QLatin1String("--size")) {
            if (!takeValue())
                return parsed;
            bool ok = false;
            // "0" is accepted and keeps the size; "-5", "10px" and an empty value are refused.
            const int size = value.trimmed().toInt(&ok);
            if (!ok || size < 0) {
                parsed.error =
                    QStringLiteral("The size must be a whole number of pixels, or 0 to keep the size.");
                return parsed;
            }
            options.maxSize = size;
        } else if (argument == QLatin1String("--folder")) {
            if (!takeValue())
                return parsed;
            // Catches "--folder=" and an empty next argument.
            if (value.isEmpty()) {
                parsed.error = QStringLiteral("--folder needs a folder.");
                return parsed;
            }
            options.folder = value;
            // The bytes are kept so that applyOptions can refuse a folder name that does not
            // decode.
            options.folderBytes = valueBytes;
        } else if (argument == QLatin1String("--combine-pdf")) {
            if (!noValue())
                return parsed;
            options.combinePDF = true;
        } else if (argument == QLatin1String("--estimate")) {
            if (!noValue())
                return parsed;
            options.estimate = true;
        } else if (argument == QLatin1String("--list")) {
            if (!noValue())
                return parsed;
            options.list = true;
        } else if (argument == QLatin1String("--json")) {
            if (!noValue())
                return parsed;
            options.json = true;
        } else {
            parsed.error = QStringLiteral("Unknown option ") + argument + QLatin1Char('.');
            return parsed;
        }
    }
    // Help and the format list need neither inputs nor valid --to ids.
    if (options.help || options.list)
        return parsed;
    QString error;
    // Called here only to validate; applyOptions asks again for the map.
    choices(options.to, &error);
    if (!error.isEmpty()) {
        parsed.error = error;
        return parsed;
    }
    if (options.inputs.isEmpty())
        parsed.error = QStringLiteral("Name at least one file or folder to convert.");
    return parsed;
}

// Each id in `to` must be offered by at least one kind. For each kind, the offered ids are sorted
// by how many kinds offer them, and the rarest wins. For example, if A is offered by one kind and
// B by two, a kind offering both takes A. If the two rarest tie, the call fails with a message.
// Failure returns an empty map.
QMap<ConvertKind::Value, QString> ConvertCommand::choices(const QStringList& to, QString* error) {
    // How many kinds offer each id.
    QHash<QString, int> reach;
    for (const QString& id : to) {
        int count = 0;
        for (ConvertKind kind : ConvertKind::all())
            for (const ConvertTarget& target : ConvertTarget::targets(kind))
                if (target.id == id)
                    ++count;
        if (count == 0) {
            if (error)
                *error = QStringLiteral("No format has the id \"") + id +
                         QStringLiteral("\". quorvane-convert --list shows them.");
            return {};
        }
        reach.insert(id, count);
    }
    QMap<ConvertKind::Value, QString> result;
    for (ConvertKind kind : ConvertKind::all()) {
        QStringList offered;
        for (const ConvertTarget& target : ConvertTarget::targets(kind))
            if (to.contains(target.id) && !offered.contains(target.id))
                offered.append(target.id);
        if (offered.isEmpty())
            continue;
        std::sort(offered.begin(), offered.end(),
                  [&reach](const QString& a, const QString& b) { return reach.value(a) < reach.value(b); });
        // Only the first two after sorting are compared; a tie further down does not matter,
        // because the first one wins.
        if (offered.size() > 1 && reach.value(offered.at(0)) == reach.value(offered.at(1))) {
            if (error)
                *error = QStringLiteral("Both ") + offered.at(0) + QStringLiteral(" and ") + offered.at(1) +
                         QStringLiteral(" are formats for ") + kind.title().toLower() +
                         QStringLiteral(": give one --to per kind.");
            return {};
        }
        result.insert(kind, offered.first());
    }
    return result;
}

QString ConvertCommand::usage() {
    return QStringLiteral(
        "Usage: quorvane-convert [options] FILE|FOLDER...\n"
        "\n"
        "Converts videos, music, pictures, PDFs and documents into other formats. New files are\n"
        "saved next to the originals (or in --folder) and never overwrite anything: each is written\n"
        "under a hidden name and, if its name was taken meanwhile, saved under the next free one\n"
        "(the result line says which). Ctrl-C stops every conversion and removes what it wrote.\n"
        "\n"
        "Options:\n"
        "  --to ID                 the format for every kind of input that offers ID (once per kind;\n"
        "                          other kinds use the format last chosen in the window)\n"
        "  --quality best|balanced|small\n"
        "  --size N                largest output size in pixels (video height, picture side); 0 keeps it\n"
        "  --folder DIR            save the new files in DIR\n"
        "  --combine-pdf           combine the pictures into one PDF (with --to pdf)\n"
        "  --estimate              print each file's expected output size, convert nothing\n"
        "  --list                  list the formats per kind of input\n"
        "  --json                  one JSON object per line for each finished or skipped file\n"
        "  -h, --help              show this help\n"
        "\n"
        "Folders are searched in their top level and one level below. What they hold that can't be\n"
        "converted is counted per reason (not a format it converts, can't be read, pipes, devices\n"
        "and sockets, links that loop or lead nowhere, names in an encoding this system can't\n"
        "read). A file or folder named itself that can't be taken is refused with a sentence.\n"
        "Control characters in names are shown escaped: \\n, \\t, \\r, \\e, \\xNN for other control\n"
        "bytes and bytes that aren't UTF-8, \\u{NN} for C1 controls.\n"
        "\n"
        "Exit status: 0 when every file was converted, 1 when any failed or was stopped or\n"
        "nothing given could be converted, 2 for a usage error. Files skipped inside folders\n"
        "don't make a run fail.\n");
}

// Two lines per target: the id left-aligned in 12 columns (a negative field width pads on the
// right), then the detail indented under the title.
QString ConvertCommand::formatList() {
    QString text;
    for (ConvertKind kind : ConvertKind::all()) {
        text += kind.title() + QStringLiteral(" (") + kind.id() + QStringLiteral("):\n");
        for (const ConvertTarget& target : ConvertTarget::targets(kind))
            text += QStringLiteral("  %1 %2\n  %3 %4\n")
                        .arg(target.id, -12)
                        .arg(target.title)
                        .arg(QString(), -12)
                        .arg(target.detail);
    }
    return text;
}

// ---- running

ConvertCommand::ConvertCommand(Options options, FILE* out, FILE* err, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_out(out)
    , m_err(err)
    , m_terminal(::isatty(::fileno(err)) == 1) {}

ConvertCommand::~ConvertCommand() = default;

// The progress block is cleared before the line and forced back after it, so output lines never
// mix with progress bars.
void ConvertCommand::write(FILE* stream, const QString& line) {
    clearProgress();
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
    drawProgress(true);
}

// Lines for people carry file names and the tools' messages: whatever control characters those
// hold are shown, not obeyed.
void ConvertCommand::print(const QString& line) {
    write(m_out, TerminalText::escaped(line));
}

void ConvertCommand::note(const QString& line) {
    write(m_err, TerminalText::escaped(line));
}

// The compact JSON passes through jsonEscaped, so control characters in names stay escaped on the
// line.
void ConvertCommand::printJson(const QJsonObject& object) {
    write(m_out,
          TerminalText::jsonEscaped(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))));
}

// The remembered per-kind choices go in first, then --to overrides them kind by kind; quality,
// size and folder fall back to the remembered ones.
bool ConvertCommand::applyOptions() {
    // The window's remembered choices are the defaults; nothing is written back.
    const ConverterModel::Remembered remembered = ConverterModel::remembered();
    for (auto it = remembered.choice.begin(); it != remembered.choice.end(); ++it)
        m_model->setChoice(it.value(), it.key());
    const QMap<ConvertKind::Value, QString> chosen = choices(m_options.to, nullptr);
    for (auto it = chosen.begin(); it != chosen.end(); ++it)
        m_model->setChoice(it.value(), it.key());
    m_model->setQuality(m_options.quality.value_or(remembered.quality));
    m_model->setMaxSize(m_options.maxSize.value_or(remembered.maxSize));
    if (!m_options.folder.isEmpty()) {
        // Folder bytes that do not survive decoding and re-encoding would name another folder, so
        // the run stops with a usage error.
        if (!m_options.folderBytes.isEmpty() &&
            m_options.folderBytes != QFile::encodeName(m_options.folder)) {
            note(QStringLiteral("The name of the folder ") + TerminalText::escaped(m_options.folderBytes) +
                 QStringLiteral(" uses an encoding this system can't read. Rename it to save there."));
            return false;
        }
        // The folder must already exist; it is never created.
        if (!QFileInfo(m_options.folder).isDir()) {
            note(QStringLiteral("The folder ") + m_options.folder + QStringLiteral(" doesn't exist."));
            return false;
        }
        m_model->setFolder(m_options.folder);
    } else {
        m_model->setFolder(remembered.folder);
    }
    m_model->setCombinePDF(m_options.combinePDF);
    return true;
}

void ConvertCommand::start() {
    // Help and --list print and end with success without making a model.
    if (m_options.help) {
        std::fputs(usage().toUtf8().constData(), m_out);
        return end(success);
    }
    if (m_options.list) {
        std::fputs(formatList().toUtf8().constData(), m_out);
        return end(success);
    }

    // The model is parented to this, and interrupt does nothing until it exists.
    m_model = new ConverterModel(this);
    if (!applyOptions())
        return end(usageError);

    // Each input is looked at by its exact bytes: a name that doesn't decode is there all the
    // same, only out of reach of the text paths the conversions use.
    QStringList readable;
    for (qsizetype i = 0; i < m_options.inputs.size(); ++i) {
        const QString& input = m_options.inputs.at(i);
        // Falls back to encodeName when there are fewer bytes than inputs.
        const QByteArray bytes =
            i < m_options.inputBytes.size() ? m_options.inputBytes.at(i) : QFile::encodeName(input);
        struct stat own {};
        // lstat does not follow links, so a link that leads nowhere still exists here. Only "no
        // such entry" errors are refused at this point; other errors go on to the model.
        if (::lstat(bytes.constData(), &own) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            refuse(bytes, QStringLiteral("There's no file or folder here."));
            continue;
        }
        // stat follows links only to choose the folder or file wording of the refusal.
        if (QFile::encodeName(input) != bytes) {
            struct stat target {};
            const bool folder = ::stat(bytes.constData(), &target) == 0 && S_ISDIR(target.st_mode);
            refuse(bytes, FolderScan::sentence(FolderScan::SkipReason::unreadableName, folder));
            continue;
        }
        // Maps the absolute path to the typed text, so a later refusal shows the name as the user
        // typed it.
        m_typed.insert(QFileInfo(input).absoluteFilePath(), input);
        readable.append(input);
    }

    // Folders are walked in the background; the rest follows when the files are in the list.
    connect(m_model, &ConverterModel::added, this, &ConvertCommand::onAdded, Qt::SingleShotConnection);
    m_model->add(readable);
}

void ConvertCommand::refuse(const QByteArray& input, const QString& message) {
    // Any refusal makes the exit status 1.
    m_anyFailed = true;
    if (m_options.json) {
        // JSON gives the decoded absolute path; the text line shows the escaped original bytes.
        printJson(unconverted(QFileInfo(QFile::decodeName(input)).absoluteFilePath(),
                              QStringLiteral("failed"), message));
    } else {
        note(TerminalText::escaped(input) + QStringLiteral(": ") + message);
    }
}

void ConvertCommand::reportSkipped() {
    // Files and folders given by name that can't be taken are refused one by one; what folders
    // held is counted per reason, and listed one by one in JSON.
    QList<FolderScan::Skipped> counted;
    // Named entries, those given on the command line, are refused one by one unless they are just
    // not convertible; everything else is counted.
    for (const FolderScan::Skipped& entry : m_model->skippedFiles()) {
        const QString message = FolderScan::sentence(entry.reason, entry.folder);
        if (entry.named && entry.reason != FolderScan::SkipReason::notConvertible) {
            refuse(QFile::encodeName(m_typed.value(entry.path, entry.path)), message);
            continue;
        }
        counted.append(entry);
        if (m_options.json)
            printJson(unconverted(entry.path, QStringLiteral("skipped"), message));
    }
    // One note per reason with its count, ordered by the map's key order.
    const QMap<FolderScan::SkipReason, int> counts = FolderScan::counts(counted);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        note(FolderScan::countText(it.key(), it.value()));
}

void ConvertCommand::onAdded() {
    if (m_ended)
        return;
    // Ctrl-C before the model finished adding ends the run as a failure.
    if (m_interrupted)
        return end(failure);
    reportSkipped();
    // With nothing to convert, the run exits 1, as the usage text promises.
    if (m_model->items().isEmpty()) {
        note(QStringLiteral("Nothing to convert."));
        return end(failure);
    }

    connect(m_model, &ConverterModel::itemFinished, this, &ConvertCommand::onItemFinished);
    // Unforced redraws are limited to one every 100 ms by drawProgress.
    connect(m_model, &ConverterModel::itemChanged, this, [this](int) { drawProgress(false); });

    // In estimate mode, both estimatesChanged and itemChanged re-run the check until every
    // estimate is in.
    if (m_options.estimate) {
        connect(m_model, &ConverterModel::estimatesChanged, this, &ConvertCommand::checkEstimates);
        connect(m_model, &ConverterModel::itemChanged, this, &ConvertCommand::checkEstimates);
        if (m_terminal)
            note(QStringLiteral("Estimating sizes…"));
        checkEstimates();
        return;
    }
    connect(m_model, &ConverterModel::busyChanged, this, &ConvertCommand::checkDone);
    connect(m_model, &ConverterModel::itemChanged, this, &ConvertCommand::startWhenProbed);
    startWhenProbed();
}

// Only video and audio items wait for a probe; other kinds count as ready.
bool ConvertCommand::allProbed() const {
    return std::all_of(
        m_model->items().cbegin(), m_model->items().cend(), [](const ConverterModel::Item& item) {
            return item.probed || (item.kind != ConvertKind::video && item.kind != ConvertKind::audio);
        });
}

void ConvertCommand::startWhenProbed() {
    if (m_started || m_ended || m_interrupted)
        return;
    // A probe decides what a file converts as (sound alone in a video container is music) and
    // what it is expected to weigh; started earlier, both would depend on which came first.
    if (!allProbed())
        return;
    // m_started keeps convertAll to one call, even though itemChanged keeps arriving.
    m_started = true;
    m_model->convertAll();
    // Checks once right away, in case nothing became busy.
    checkDone();
}

void ConvertCommand::checkEstimates() {
    if (m_ended)
        return;
    if (m_interrupted)
        return end(failure);
    // Waits while any item still has a probe or an estimate in progress for its kind's target.
    if (!allProbed())
        return;
    for (const ConverterModel::Item& item : m_model->items()) {
        const std::optional<ConvertTarget> target = m_model->target(item.kind);
        if (target && m_model->isEstimating(item, *target))
            return;
    }
    for (const ConverterModel::Item& item : m_model->items()) {
        const std::optional<ConvertTarget> target = m_model->target(item.kind);
        if (m_options.json) {
            // With no target for the kind, the estimate is null.
            const std::optional<qint64> estimate = target ? m_model->estimate(item, *target) : std::nullopt;
            QJsonObject object{{QStringLiteral("input"), item.url},
                               {QStringLiteral("kind"), item.kind.id()},
                               {QStringLiteral("target"), target ? QJsonValue(target->id) : QJsonValue()},
                               {QStringLiteral("status"), QStringLiteral("estimated")},
                               {QStringLiteral("size"), item.size},
                               {QStringLiteral("estimate"), estimate ? QJsonValue(*estimate) : QJsonValue()}};
            printJson(object);
        } else {
            print(fileName(item.url) + QStringLiteral(": ") + SizeText::itemLine(*m_model, item));
        }
    }
    if (!m_options.json) {
        // One summary line per kind. Of the caption, only the part before the first " · " is kept.
        for (ConvertKind kind : m_model->kinds()) {
            const std::optional<ConvertTarget> target = m_model->target(kind);
            const QString line = SizeText::sizeLine(*m_model, kind).text();
            print(kind.title() + QStringLiteral(" → ") + (target ? target->title : QStringLiteral("?")) +
                  QStringLiteral(": ") + (line.isEmpty() ? QStringLiteral("can't tell") : line) +
                  QStringLiteral(" (") +
                  SizeText::caption(m_model->originalTotal(kind)).section(QStringLiteral(" · "), 0, 0) +
                  QLatin1Char(')'));
        }
    }
    // A refusal earlier in the run still makes an estimate-only run exit 1.
    end(m_anyFailed ? failure : success);
}

QJsonObject ConvertCommand::jsonObject(const ConverterModel::Item& item, const QString& status) const {
    const std::optional<ConvertTarget> target = m_model->target(item.kind);
    // output and size are filled only for done items, and message only for failed ones.
    const std::optional<qint64> estimate = target ? m_model->estimate(item, *target) : std::nullopt;
    const bool done = item.status.state == ConverterModel::Status::State::done;
    QJsonObject object{
        {QStringLiteral("input"), item.url},
        {QStringLiteral("kind"), item.kind.id()},
        {QStringLiteral("target"), target ? QJsonValue(target->id) : QJsonValue()},
        {QStringLiteral("status"), status},
        {QStringLiteral("output"), done ? QJsonValue(item.status.output) : QJsonValue()},
        {QStringLiteral("message"), item.status.state == ConverterModel::Status::State::failed
                                        ? QJsonValue(item.status.message)
                                        : QJsonValue()},
        {QStringLiteral("size"), done ? QJsonValue(sizeOnDisk(item.status.output)) : QJsonValue()},
        {QStringLiteral("estimate"), estimate ? QJsonValue(*estimate) : QJsonValue()}};
    return object;
}

void ConvertCommand::onItemFinished(const QUuid& id) {
    const std::optional<ConverterModel::Item> item = m_model->item(id);
    // The item may already be gone from the model, and then nothing is printed.
    if (!item)
        return;
    const ConverterModel::Status& status = item->status;
    if (status.state == ConverterModel::Status::State::done)
        ++m_converted;
    else
        m_anyFailed = true;
    if (m_options.json) {
        printJson(jsonObject(*item, statusId(status)));
        return;
    }
    QString text;
    switch (status.state) {
    case ConverterModel::Status::State::done:
        text = QStringLiteral("Saved as ") + fileName(status.output);
        break;
    case ConverterModel::Status::State::failed:
        text = status.message;
        break;
    default:
        text = QStringLiteral("Stopped");
        break;
    }
    print(fileName(item->url) + QStringLiteral(": ") + text);
}

void ConvertCommand::checkDone() {
    // pending() above 0 means items are still waiting, so the model being idle alone does not end
    // the run.
    if (m_ended || m_model->isBusy() || m_model->pending() > 0)
        return;
    // Let the finishing item's lines go out first.
    QTimer::singleShot(0, this, [this] {
        if (m_ended || m_model->isBusy() || m_model->pending() > 0)
            return;
        clearProgress();
        // Exit 1 if anything failed, the run was interrupted, or no file was converted, even when
        // nothing failed.
        end(m_anyFailed || m_interrupted || m_converted == 0 ? failure : success);
    });
}

void ConvertCommand::interrupt() {
    // Before start makes the model, or after the end, there is nothing to stop.
    if (m_ended || !m_model)
        return;
    // "Stopping…" is printed only once; a second Ctrl-C repeats the cancel silently.
    if (!m_interrupted)
        note(QStringLiteral("Stopping…"));
    m_interrupted = true;
    // An estimate-only run has nothing to clean up, so it ends at once.
    if (m_options.estimate)
        return end(failure);
    m_model->cancelAll();
    checkDone();
}

void ConvertCommand::end(int status) {
    // end runs once; finished is emitted a single time, however many paths reach it.
    if (m_ended)
        return;
    m_ended = true;
    clearProgress();
    std::fflush(m_out);
    std::fflush(m_err);
    Q_EMIT finished(status);
}

// ---- live progress (a terminal only)

void ConvertCommand::clearProgress() {
    // Each drawn line is removed by moving the cursor up one line and erasing it; the carriage
    // return then puts the cursor at the start of the line.
    if (!m_terminal || m_drawnLines == 0)
        return;
    QByteArray codes;
    for (int i = 0; i < m_drawnLines; ++i)
        codes += "\033[1A\033[2K";
    codes += '\r';
    std::fputs(codes.constData(), m_err);
    std::fflush(m_err);
    m_drawnLines = 0;
}

void ConvertCommand::drawProgress(bool force) {
    if (!m_terminal || !m_model || m_ended || m_options.estimate)
        return;
    // Unforced redraws happen at most every 100 ms; write forces one after each line.
    if (!force && m_lastDraw.isValid() && m_lastDraw.elapsed() < 100)
        return;
    m_lastDraw.start();
    clearProgress();
    QByteArray text;
    int lines = 0;
    for (const ConverterModel::Item& item : m_model->items()) {
        if (!item.status.isRunning())
            continue;
        const double fraction = std::clamp(item.status.fraction, 0.0, 1.0);
        const int width = 30;
        // A fraction of 0.42 fills int(12.6) = 12 of the 30 cells and shows 42%.
        const int filled = int(fraction * width);
        QString name = TerminalText::escaped(fileName(item.url));
        // Names longer than 40 characters become 19 + "…" + 20, which is exactly 40.
        if (name.size() > 40)
            name = name.left(19) + QStringLiteral("…") + name.right(20);
        const QString line = QStringLiteral("%1 [%2%3] %4%\n")
                                 .arg(name, -40)
                                 .arg(QString(filled, QLatin1Char('#')))
                                 .arg(QString(width - filled, QLatin1Char('-')))
                                 .arg(int(fraction * 100), 3);
        text += line.toUtf8();
        ++lines;
    }
    std::fputs(text.constData(), m_err);
    std::fflush(m_err);
    // Records how many lines were drawn, so clearProgress erases exactly those.
    m_drawnLines = lines;
}

void ConvertCommand::handleSignals(ConvertCommand* command) {
    // Every caught quit signal calls interrupt, with the signal number ignored.
    QuitSignals::install(command, [command](int) { command->interrupt(); });
}
