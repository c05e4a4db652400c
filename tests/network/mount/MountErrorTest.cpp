// Mount failures in the user's words: the status codes' sentences, GIO's errors as status codes,
// and the replacement texts for a server reached without a user name.
#include "network/mount/MountError.h"
#include "network/mount/GioErrors.h"
#include "network/servers/ConnectFailure.h"

#include <gio/gio.h>

#include <gtest/gtest.h>

namespace {

// The sentences are spelt out here, so any change to MountError's wording fails these tests.
const char* const kCancelled = "The connection was cancelled.";
const char* const kMissing = "That share or folder doesn't exist on the server.";
const char* const kRefusedLogin = "The server didn't accept the user name or password.";
const char* const kUnsupported = "The server doesn't support this kind of connection.";
const char* const kUnreachable =
    "Couldn't reach the server. Check the address and that it's on the same network (or VPN).";
const char* const kRefusedPort =
    "The server refused the connection. Is file sharing turned on, and is the port right?";
const char* const kWindows =
    "This share needs a user name and password. For a Windows PC, use its Windows account "
    "(the name and password you sign in to the PC with).";
const char* const kNeedsUser = "This server needs a user name and password.";

// Several codes share one sentence, e.g. 1 and -128 both read as cancelled; a code with no
// sentence of its own, such as 999, 17 or -1, falls back to "Couldn't connect (error N)." with the
// number as given.
TEST(MountErrorTest, EveryCodeHasItsSentence) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {1, kCancelled},
        {-128, kCancelled},
        {2, kMissing},
        {-6602, kMissing},
        {13, kRefusedLogin},
        {80, kRefusedLogin},
        {-6003, kRefusedLogin},
        {-5045, kRefusedLogin},
        {43, kUnsupported},
        {45, kUnsupported},
        {51, kUnreachable},
        {60, kUnreachable},
        {64, kUnreachable},
        {65, kUnreachable},
        {-6600, kUnreachable},
        {-5023, kUnreachable},
        {61, kRefusedPort},
        {999, "Couldn't connect (error 999)."},
        {17, "Couldn't connect (error 17)."},
        {-1, "Couldn't connect (error -1)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MountError{c.code}.description(), QString::fromUtf8(c.text)) << c.code;
}

// Listed GIO errors map to fixed codes, e.g. G_IO_ERROR_PERMISSION_DENIED to 13. G_IO_ERROR_FAILED
// gives 1000, and an unlisted one like G_IO_ERROR_BUSY gives 1000 plus GIO's own number. The two
// overloads take a domain and code, or a GError.
TEST(MountErrorTest, GioErrorsBecomeStatusCodes) {
    const struct {
        int gio;
        int code;
    } cases[] = {
        {G_IO_ERROR_CANCELLED, -128},
        {G_IO_ERROR_FAILED_HANDLED, -128},
        {G_IO_ERROR_NOT_FOUND, 2},
        {G_IO_ERROR_PERMISSION_DENIED, 13},
        {G_IO_ERROR_NOT_SUPPORTED, 45},
        {G_IO_ERROR_NETWORK_UNREACHABLE, 51},
        {G_IO_ERROR_TIMED_OUT, 60},
        {G_IO_ERROR_CONNECTION_REFUSED, 61},
        {G_IO_ERROR_HOST_NOT_FOUND, 64},
        {G_IO_ERROR_HOST_UNREACHABLE, 65},
        {G_IO_ERROR_ALREADY_MOUNTED, 17},
        {G_IO_ERROR_FAILED, 1000},
        {G_IO_ERROR_BUSY, 1000 + G_IO_ERROR_BUSY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GioErrors::code(G_IO_ERROR, c.gio), c.code) << c.gio;
    // An error from another domain gives -1 whatever its code, as does a null error.
    GError* other = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT, "no");
    EXPECT_EQ(GioErrors::code(other), -1);
    g_error_free(other);
    EXPECT_EQ(GioErrors::code(nullptr), -1);
}

// For G_IO_ERROR_FAILED the code comes from the system error text at the end of the message: "...:
// Permission denied" gives 13, the same as a typed permission error, and "Host is down" gives 64.
// A message with no known text stays at 1000.
TEST(MountErrorTest, AGenericFailureSpeaksThroughItsSystemErrorText) {
    const struct {
        const char* message;
        int code;
    } cases[] = {
        {"Failed to mount Windows share: No such file or directory", 2},
        {"Failed to mount Windows share: Permission denied", 13},
        {"Failed to mount Windows share: Connection refused", 61},
        {"Failed to mount Windows share: Connection timed out", 60},
        {"Failed to mount Windows share: No route to host", 65},
        {"Failed to mount Windows share: Network is unreachable", 51},
        {"Failed to mount Windows share: Host is down", 64},
        {"Failed to mount Windows share: Operation not supported", 45},
        {"Something else went wrong", 1000},
    };
    for (const auto& c : cases) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, c.message);
        EXPECT_EQ(GioErrors::code(error), c.code) << c.message;
        g_error_free(error);
    }
    // Only the generic failure is read: a typed error keeps its own meaning.
    GError* typed =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "No such file or directory");
    // The message names a missing file, but the typed error's 13 wins over the text's 2.
    EXPECT_EQ(GioErrors::code(typed), 13);
    g_error_free(typed);
}

// ConnectFailure::message uses the server as well as the code: with no user name, refused
// credentials, cancellation or an unknown code become a request for a user name, worded for
// Windows only on smb. Codes for an unreached host, a refused port or a missing share keep
// MountError's own sentence, and with a user name every code does.
TEST(MountErrorTest, AMissingUserNameIsNamedUnlessTheServerWasNotReached) {
    const struct {
        NetworkServerKind kind;
        const char* user;
        int code;
        const char* text;
    } cases[] = {
        // Refused for the credentials, cancelled or unknown: the user name is what's missing.
        {NetworkServerKind::smb, "", 13, kWindows},
        {NetworkServerKind::smb, "", -128, kWindows},
        {NetworkServerKind::smb, "", 999, kWindows},
        {NetworkServerKind::afp, "", 80, kNeedsUser},
        {NetworkServerKind::nfs, "", 13, kNeedsUser},
        {NetworkServerKind::webdav, "", 13, kNeedsUser},
        {NetworkServerKind::webdavs, "", 45, kNeedsUser},
        {NetworkServerKind::ftp, "", 13, kNeedsUser},
        // Not reached, refused port or no such share: the error's own sentence.
        {NetworkServerKind::smb, "", 2, kMissing},
        {NetworkServerKind::smb, "", 61, kRefusedPort},
        {NetworkServerKind::afp, "", 60, kUnreachable},
        {NetworkServerKind::nfs, "", 64, kUnreachable},
        {NetworkServerKind::ftp, "", 51, kUnreachable},
        {NetworkServerKind::webdav, "", 65, kUnreachable},
        {NetworkServerKind::smb, "", -6602, kMissing},
        {NetworkServerKind::afp, "", -6600, kUnreachable},
        {NetworkServerKind::afp, "", -5023, kUnreachable},
        // With a user name the error speaks for itself.
        {NetworkServerKind::smb, "alice", 13, kRefusedLogin},
        {NetworkServerKind::afp, "alice", -5045, kRefusedLogin},
        {NetworkServerKind::nfs, "alice", 999, "Couldn't connect (error 999)."},
        {NetworkServerKind::ftp, "alice", -128, kCancelled},
    };
    for (const auto& c : cases) {
        NetworkServer server;
        server.kind = c.kind;
        server.host = QStringLiteral("nas.local");
        server.user = QString::fromUtf8(c.user);
        // The failure message shows the kind, the user in quotes and the code.
        EXPECT_EQ(ConnectFailure::message(server, MountError{c.code}), QString::fromUtf8(c.text))
            << c.kind.id().toStdString() << " '" << c.user << "' " << c.code;
    }
}

} // namespace
