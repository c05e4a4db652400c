#include "app/cli/ConvertCommand.h"
#include "app/cli/TerminalText.h"

#include "common/MediaApp.h"
#include "converter/queue/ConversionJournal.h"
#include "converter/queue/ConverterPools.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
    MediaApp::declare(QStringLiteral("org.halcyrin.QuorvaneConverter"), QStringLiteral("QuorvaneConverter"),
                      QStringLiteral(QC_VERSION), QStringLiteral(QC_BUILD_NUMBER));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuorvaneConverter"));
    QCoreApplication::setOrganizationName(QStringLiteral("Halcyrin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QC_VERSION));

    // The arguments as bytes: a file name that isn't valid in the system's encoding would lose
    // bytes as text, and with them the file it names.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const ConvertCommand::Parsed parsed = ConvertCommand::parseBytes(arguments);
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "quorvane-convert: %s\nTry quorvane-convert --help.\n",
                     TerminalText::escaped(parsed.error).toUtf8().constData());
        return ConvertCommand::usageError;
    }
    auto command = std::make_unique<ConvertCommand>(parsed.options, stdout, stderr);
    ConvertCommand::handleSignals(command.get());
    int status = ConvertCommand::failure;
    QObject::connect(command.get(), &ConvertCommand::finished, &app, [&status](int result) {
        status = result;
        QCoreApplication::exit(result);
    });
    QMetaObject::invokeMethod(command.get(), &ConvertCommand::start, Qt::QueuedConnection);
    app.exec();
    // The model goes first: a size measurement still running is told to stop. Then stopped
    // measurements and pictures end at their next step, and outputs being named or removed (and
    // the last run's leftovers being cleared) finish. Anything still unfinished then goes now.
    command.reset();
    ConverterPools::measurements()->waitForDone(5000);
    ConverterPools::pictures()->waitForDone(5000);
    ConverterPools::files()->waitForDone(10000);
    ConversionJournal::shared().discardUnfinished();
    return status;
}
