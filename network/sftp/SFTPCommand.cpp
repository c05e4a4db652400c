/*
 * Builds each piece of one sftp batch run and translates its failure. checkTarget and
 * checkCommands refuse bad input before a launch. arguments, environment and batch produce the
 * command line, the child's environment and its standard input. listCommand and removeCommand make
 * pattern-proof commands, and message turns standard error into one sentence for the user.
 */
#include "network/sftp/SFTPCommand.h"

#include "common/MediaApp.h"
#include "network/servers/ServerAddress.h"
#include "network/sftp/SFTPText.h"

namespace SFTPCommand {

QString invalidTargetMessage() {
    return QStringLiteral("This server's address or user name isn't valid.");
}

QString unsafeCommandMessage() {
    return QStringLiteral("That file name has characters SFTP can't handle.");
}

std::optional<QString> checkTarget(const NetworkServer& server) {
    // The host must be non-empty, but the user may be empty, in which case arguments adds no
    // "user@".
    const bool hostOK = !server.host.isEmpty() && SFTPText::isSafeTarget(server.host);
    const bool userOK = server.user.isEmpty() || SFTPText::isSafeTarget(server.user);
    // An unset port passes here; arguments then falls back to 22.
    const bool portOK = !server.port || ServerAddress::isValidPort(*server.port);
    if (hostOK && userOK && portOK)
        return std::nullopt;
    return invalidTargetMessage();
}

std::optional<QString> checkCommands(const QStringList& commands) {
    for (const QString& command : commands) {
        if (!SFTPText::isSafe(command))
            return unsafeCommandMessage();
    }
    return std::nullopt;
}

QStringList arguments(const NetworkServer& server, bool withPassword) {
    QStringList arguments;
    // Lets ssh ask for the password through askpass even though -b runs sftp in batch mode.
    if (withPassword)
        arguments << QStringLiteral("-o") << QStringLiteral("BatchMode=no");
    // No "-q": batch mode already keeps sftp quiet, and "-q" would also silence ssh, whose
    // stderr is the only place the reason for a failed connection appears.
    arguments << QStringLiteral("-b") << QStringLiteral("-") << QStringLiteral("-P")
              << QString::number(server.port.value_or(22));
    // accept-new trusts a host seen for the first time but refuses one whose stored key changed;
    // message reports that case.
    arguments << QStringLiteral("-o") << QStringLiteral("StrictHostKeyChecking=accept-new");
    arguments << QStringLiteral("-o") << QStringLiteral("ConnectTimeout=10");
    arguments << QStringLiteral("-o") << QStringLiteral("ServerAliveInterval=15");
    // A single prompt means a wrong password fails at once instead of being asked again.
    arguments << QStringLiteral("-o") << QStringLiteral("NumberOfPasswordPrompts=1");
    if (withPassword) {
        // Password methods come before publickey, so the given password is tried first.
        arguments << QStringLiteral("-o")
                  << QStringLiteral("PreferredAuthentications=password,keyboard-interactive,publickey");
    }
    const QString host = ServerAddress::bracketed(server.host);
    // "--" ends the options, so the target is never read as an option even if it begins with "-".
    arguments << QStringLiteral("--")
              << (server.user.isEmpty() ? host : server.user + QLatin1Char('@') + host);
    return arguments;
}

QProcessEnvironment environment(const QProcessEnvironment& base, const QString& password,
                                const QString& askpass) {
    QProcessEnvironment environment = base;
    if (!password.isEmpty()) {
        environment.insert(QStringLiteral("SSH_ASKPASS"), askpass);
        // force makes ssh call the askpass program whether or not a display or terminal is
        // present. The password itself travels in the next variable, never on the command line.
        environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
        environment.insert(QStringLiteral("HALCYRIN_ASKPASS"), password);
    }
    return environment;
}

namespace {

// A path for a command that expands patterns in its argument: quoting keeps "*", "?" and "[" as
// they are, and braces get escapes of their own (ls expands them, and rm may one day).
QString literal(const QString& path) {
    // After quoting: its doubling of backslashes must not reach the escapes added here.
    QString argument = SFTPText::quote(path);
    // For example, a folder "a {b}" reaches ls with "\{b\}" inside its quotes.
    argument.replace(QLatin1Char('{'), QLatin1String("\\{"));
    argument.replace(QLatin1Char('}'), QLatin1String("\\}"));
    return argument;
}

} // namespace

QString listCommand(const QString& path) {
    return QStringLiteral("ls -la ") + literal(path);
}

QString removeCommand(const QString& path) {
    return QStringLiteral("rm ") + literal(path);
}

QByteArray batch(const QStringList& commands) {
    // The final break ends the last command line too, so it is read as a complete command.
    return (commands.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QString message(const QString& standardError) {
    // The text is lowercased once, so every phrase matches regardless of case. The checks run from
    // specific to general, so "permission denied" wins over a "not found" in the same text.
    const QString text = standardError.toLower();
    auto has = [&text](std::initializer_list<const char*> needles) {
        for (const char* needle : needles) {
            if (text.contains(QLatin1String(needle)))
                return true;
        }
        return false;
    };
    const QString denied = QStringLiteral("The server didn't accept the user name, password or SSH key.");
    if (has({"permission denied", "too many authentication"}))
        return denied;
    if (has({"host key verification failed", "remote host identification has changed"})) {
        return QStringLiteral("The server's identity changed since last time, so ") + MediaApp::name() +
               QStringLiteral(
                   " didn't connect (this can mean someone is impersonating it). If the server was "
                   "reinstalled, remove its old key with: ssh-keygen -R <address>");
    }
    if (has({"could not resolve"}))
        return QStringLiteral("That server name couldn't be found.");
    if (has({"timed out", "no route", "network is unreachable"}))
        return QStringLiteral(
            "Couldn't reach the server. Check the address and that it's on the same network (or VPN).");
    if (has({"connection refused"}))
        return QStringLiteral("The server refused the connection. Is SSH turned on, and is the port right?");
    // sftp ends every failed connection with "Connection closed", so it only decides when no
    // more specific reason was given.
    if (has({"connection closed"}))
        return denied;
    if (has({"no such file", "not found"}))
        return QStringLiteral("That folder or file doesn't exist on the server.");
    // With no known phrase, the last non-blank line is shown as sftp wrote it, untrimmed. For
    // example, "x\nbad thing\n\n" gives "bad thing".
    const QStringList lines = standardError.split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty())
            return *it;
    }
    // Empty or all-blank standard error ends here.
    return QStringLiteral("SFTP failed.");
}

} // namespace SFTPCommand
