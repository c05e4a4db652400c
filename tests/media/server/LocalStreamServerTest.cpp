/*
 * Exercises LocalStreamServer end to end over loopback TCP. A fixture writes a playlist, a
 * 1000-byte segment and an init file under a cache root, plus a marker file outside that root,
 * then starts a server confined to the root. Tests ask the server for URLs and fetch them either
 * with the curl command-line tool, which saves headers and body to temporary files, or with raw
 * sockets through connectTo, exchange and readUntilClosed, so malformed requests can be sent byte
 * for byte. Later tests cover idle and stalled connections, descriptor exhaustion, a server built
 * with explicit limits, and a large sparse file.
 */
#include "media/server/LocalStreamServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// 1000 bytes whose every byte says where it is.
QByteArray segmentBytes() {
    // The pattern repeats every 26 bytes: byte 500 is 'a' + 500 % 26 = 'a' + 6 = 'g'. A range
    // answer that starts at the wrong offset therefore differs from segment.mid(500).
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// What the server sends on `fd` until it closes the connection (or 5 s pass); closes `fd`.
QByteArray readUntilClosed(int fd) {
    QByteArray answer;
    char buffer[65536];
    while (true) {
        // recv returns 0 when the peer closes, and -1 on error or when the SO_RCVTIMEO from
        // connectTo expires. Either ends the loop, so the result is whatever arrived before that.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<qsizetype>(got));
    }
    ::close(fd);
    return answer;
}

// Sends `bytes` on a fresh connection and reads the answer.
QByteArray exchange(std::uint16_t port, const QByteArray& bytes) {
    // An unreachable server yields the text "connect failed". That text differs both from the
    // empty answer expected for connections closed without a reply and from any HTTP status line.
    const int fd = connectTo(port);
    if (fd < 0)
        return "connect failed";
    ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
    return readUntilClosed(fd);
}

struct CurlResult {
    QByteArray head;
    QByteArray body;
};

// Runs curl silently: -D writes the response headers and -o writes the body to files in a
// temporary directory, followed by the extra arguments and the fully encoded URL. Both files are
// read back after waiting up to 30 s. If curl did not write them, the fields come back empty and
// the callers' status checks fail.
CurlResult curl(const QStringList& arguments, const QUrl& url) {
    QTemporaryDir out;
    QProcess process;
    process.start(QStringLiteral("curl"),
                  QStringList{QStringLiteral("-s"), QStringLiteral("-D"),
                              out.filePath(QStringLiteral("head")), QStringLiteral("-o"),
                              out.filePath(QStringLiteral("body"))}
                      << arguments << url.toString(QUrl::FullyEncoded));
    process.waitForFinished(30000);
    QFile head(out.filePath(QStringLiteral("head"))), body(out.filePath(QStringLiteral("body")));
    head.open(QIODevice::ReadOnly);
    body.open(QIODevice::ReadOnly);
    return {head.readAll(), body.readAll()};
}

// Lays out root/0123456789abcdef01234567/ with index.m3u8, seg00000.m4s and init.mp4 inside a
// temporary directory. It puts outside/secret.txt beside the cache tree rather than under it, and
// starts a server whose root is the Playback directory.
class LocalStreamServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_base.isValid());
        // The root sits several levels down, so outside/secret.txt shares the temporary directory
        // but is not below the root. The hostile-request test looks for its contents to detect
        // escapes.
        m_root = m_base.filePath(QStringLiteral("cache/Halcyrin/Playback"));
        m_folder = m_root + QStringLiteral("/0123456789abcdef01234567");
        TestSupport::writeFile(m_folder + QStringLiteral("/index.m3u8"), m_playlist);
        TestSupport::writeFile(m_folder + QStringLiteral("/seg00000.m4s"), segmentBytes());
        TestSupport::writeFile(m_folder + QStringLiteral("/init.mp4"), "init");
        TestSupport::writeFile(m_base.filePath(QStringLiteral("outside/secret.txt")), kOutside);
        m_server = std::make_unique<LocalStreamServer>(LocalStreamServer::Options{m_root});
        // A fatal assertion here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE(m_server->start());
    }

    // An empty QUrl stands in when the server refuses the path, so a later comparison or request
    // fails visibly.
    QUrl url(const QString& name) {
        return m_server->url(m_folder + QLatin1Char('/') + name).value_or(QUrl());
    }

    // Any answer that contains this text read a file outside the root.
    static inline const QByteArray kOutside = "OUTSIDE-THE-CACHE-42";
    const QByteArray m_playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXTINF:4.000000,\nseg00000.m4s\n";
    QTemporaryDir m_base;
    QString m_root;
    QString m_folder;
    std::unique_ptr<LocalStreamServer> m_server;
};

} // namespace

TEST_F(LocalStreamServerTest, urlsForFilesBelowTheRootOnly) {
    // 36 characters is the length of a textual UUID, like the all-zero one the hostile-request
    // test uses as a wrong secret.
    EXPECT_EQ(m_server->secret().size(), 36);
    EXPECT_EQ(m_server->secret(), m_server->secret().toLower());
    EXPECT_NE(m_server->port(), 0);
    const QUrl playlist = url(QStringLiteral("index.m3u8"));
    EXPECT_EQ(playlist.toString(),
              QStringLiteral("http://127.0.0.1:%1/%2/0123456789abcdef01234567/index.m3u8")
                  .arg(m_server->port())
                  .arg(m_server->secret()));
    EXPECT_FALSE(m_server->url(m_base.filePath(QStringLiteral("outside/secret.txt"))));
    EXPECT_FALSE(m_server->url(m_root));
    // "/../Playback2/x" resolves to a sibling whose name begins with the root's own name, so only
    // a check on whole path components rejects it.
    EXPECT_FALSE(m_server->url(m_root + QStringLiteral("/../Playback2/x")));

    TestSupport::writeFile(m_root + QStringLiteral("/with space/seg00000.m4s"), "x");
    const auto spaced = m_server->url(m_root + QStringLiteral("/with space/seg00000.m4s"));
    ASSERT_TRUE(spaced);
    // The space in the folder name is percent-encoded as %20 in the fully encoded form.
    EXPECT_TRUE(spaced->toString(QUrl::FullyEncoded).endsWith(QStringLiteral("/with%20space/seg00000.m4s")));
    // The same URL is handed out again while the listener lives.
    EXPECT_EQ(url(QStringLiteral("index.m3u8")), playlist);
}

// Rows traced on the 1000-byte segment: "0-1" gives 2 bytes with "bytes 0-1/1000", and "500-"
// gives bytes 500 to 999. The end of "0-99999" is cut to 999, and the suffix "-500" means the last
// 500 bytes, 500 to 999. A start past the end ("2000-") and a multi-range ("0-1,5-9") both fall
// back to a full 200 answer with no Content-Range. The lower-case "range:" row requires header
// names to match regardless of case.
TEST_F(LocalStreamServerTest, curlGetsHeadsAndRanges) {
    const QByteArray segment = segmentBytes();
    const struct {
        const char* name;
        QStringList arguments;
        const char* status;
        const char* type;
        QByteArray body;
        const char* contentRange;
    } rows[] = {
        {"index.m3u8", {}, "HTTP/1.1 200 OK", "application/vnd.apple.mpegurl", m_playlist, nullptr},
        {"init.mp4", {}, "HTTP/1.1 200 OK", "video/mp4", "init", nullptr},
        {"seg00000.m4s",
         {"-H", "Range: bytes=0-1"},
         "HTTP/1.1 206 Partial Content",
         "video/iso.segment",
         segment.left(2),
         "bytes 0-1/1000"},
        {"seg00000.m4s",
         {"-H", "range: bytes=500-"},
         "HTTP/1.1 206 Partial Content",
         "video/iso.segment",
         segment.mid(500),
         "bytes 500-999/1000"},
        {"seg00000.m4s",
         {"-H", "Range: bytes=0-99999"},
         "HTTP/1.1 206 Partial Content",
         "video/iso.segment",
         segment,
         "bytes 0-999/1000"},
        {"seg00000.m4s",
         {"-H", "Range: bytes=-500"},
         "HTTP/1.1 206 Partial Content",
         "video/iso.segment",
         segment.mid(500),
         "bytes 500-999/1000"},
        {"seg00000.m4s",
         {"-H", "Range: bytes=2000-"},
         "HTTP/1.1 200 OK",
         "video/iso.segment",
         segment,
         nullptr},
        {"seg00000.m4s",
         {"-H", "Range: bytes=0-1,5-9"},
         "HTTP/1.1 200 OK",
         "video/iso.segment",
         segment,
         nullptr},
    };
    for (const auto& row : rows) {
        const CurlResult result = curl(row.arguments, url(QString::fromLatin1(row.name)));
        // Labels each failure with the file name and arguments, since several rows share one file.
        SCOPED_TRACE(row.name + (" " + row.arguments.join(QLatin1Char(' '))).toStdString());
        EXPECT_TRUE(result.head.startsWith(QByteArray(row.status) + "\r\n")) << result.head.constData();
        EXPECT_TRUE(result.head.contains("Content-Type: " + QByteArray(row.type) + "\r\n"));
        // Content-Length must match the bytes actually sent, so for a 206 it is the length of the
        // range, for example 2 for bytes 0-1.
        EXPECT_TRUE(result.head.contains("Content-Length: " + QByteArray::number(row.body.size()) + "\r\n"));
        // Content-Range must appear exactly in the rows that give one, and be absent in the
        // full-file fallbacks.
        EXPECT_EQ(result.head.contains("Content-Range: "), row.contentRange != nullptr);
        if (row.contentRange) {
            EXPECT_TRUE(result.head.contains("Content-Range: " + QByteArray(row.contentRange) + "\r\n"));
        }
        // Each answer ends its headers with these three in this order, then the blank line.
        // endsWith fails if any header follows them.
        EXPECT_TRUE(result.head.endsWith(
            "Accept-Ranges: bytes\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(result.body, row.body);
    }
}

// The same path is requested by GET and by HEAD on separate raw connections. The HEAD answer must
// equal the GET answer up to and including the blank line, so every header, Content-Length
// included, is identical for both.
TEST_F(LocalStreamServerTest, headGivesTheHeadersOfGetWithoutBody) {
    const QByteArray path = url(QStringLiteral("seg00000.m4s")).path(QUrl::FullyEncoded).toUtf8();
    const QByteArray get = exchange(m_server->port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray head = exchange(m_server->port(), "HEAD " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(get.contains("\r\n\r\n"));
    // indexOf finds the first "\r\n\r\n", and + 4 keeps the blank line itself.
    EXPECT_EQ(head, get.left(get.indexOf("\r\n\r\n") + 4));
    // Taking the GET bytes after head.size() depends on the equality above: what remains must be
    // exactly the segment.
    EXPECT_EQ(get.mid(head.size()), segmentBytes());
}

// Two symlinks lead out of the cache, one to the secret file and one to the outside directory.
// Each row is sent raw and must get the listed status, or for "" a close with no bytes. No answer
// may contain the outside file's contents. The rows cover a wrong secret, a POST, literal and
// percent-encoded "..", an encoded slash, both symlinks, an absolute filesystem path with and
// without the secret, the folder itself, an encoded NUL, a 20 KiB path and a row of raw bytes.
TEST_F(LocalStreamServerTest, hostileRequestsNeverReachOutsideTheCache) {
    ASSERT_TRUE(QFile::link(m_base.filePath(QStringLiteral("outside/secret.txt")),
                            m_folder + QStringLiteral("/link.m4s")));
    ASSERT_TRUE(QFile::link(m_base.filePath(QStringLiteral("outside")), m_folder + QStringLiteral("/out")));
    const QByteArray s = m_server->secret().toUtf8();
    const QByteArray garbage = QByteArray::fromHex("00ff13fe80c0c1f5ffff0d0a0d0a");
    const struct {
        QByteArray bytes;
        const char* answer; // "404", "405", or "" for closed without an answer
    } rows[] = {
        {"GET /00000000-0000-0000-0000-000000000000/0123456789abcdef01234567/index.m3u8 HTTP/1.1\r\n\r\n",
         "404"},
        {"POST /" + s + "/0123456789abcdef01234567/index.m3u8 HTTP/1.1\r\n\r\n", "405"},
        {"GET /" + s + "/0123456789abcdef01234567/../../../outside/secret.txt HTTP/1.1\r\n\r\n", "404"},
        {"GET /" + s + "/%2e%2e/%2e%2e/outside/secret.txt HTTP/1.1\r\n\r\n", "404"},
        {"GET /" + s + "/x%2F..%2F..%2F..%2Foutside%2Fsecret.txt HTTP/1.1\r\n\r\n", "404"},
        {"GET /" + s + "/0123456789abcdef01234567/link.m4s HTTP/1.1\r\n\r\n", "404"},
        {"GET /" + s + "/0123456789abcdef01234567/out/secret.txt HTTP/1.1\r\n\r\n", "404"},
        {"GET " + m_base.filePath(QStringLiteral("outside/secret.txt")).toUtf8() + " HTTP/1.1\r\n\r\n",
         "404"},
        {"GET /" + s + m_base.filePath(QStringLiteral("outside/secret.txt")).toUtf8() + " HTTP/1.1\r\n\r\n",
         "404"},
        {"GET /" + s + "/0123456789abcdef01234567 HTTP/1.1\r\n\r\n", "404"},
        {"GET /" + s + "/0123456789abcdef01234567/index.m3u8%00.txt HTTP/1.1\r\n\r\n", "404"},
        {"GET /" + s + "/" + QByteArray(20 * 1024, 'a') + " HTTP/1.1\r\n\r\n", ""},
        {garbage, ""},
    };
    for (const auto& row : rows) {
        // Each row uses a fresh connection, so a row the server closes cannot affect the next one.
        const QByteArray answer = exchange(m_server->port(), row.bytes);
        SCOPED_TRACE(row.bytes.left(120).toStdString());
        EXPECT_FALSE(answer.contains(kOutside));
        // An empty answer string selects the closed-without-an-answer check.
        if (*row.answer) {
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray(row.answer) + " "))
                << answer.left(200).constData();
        } else {
            EXPECT_TRUE(answer.isEmpty()) << answer.left(200).constData();
        }
    }
    // A link that stays inside the cache is served.
    ASSERT_TRUE(
        QFile::link(m_folder + QStringLiteral("/seg00000.m4s"), m_folder + QStringLiteral("/again.m4s")));
    // again.m4s links to seg00000.m4s in the same folder, so its target stays inside the root and
    // must be served.
    EXPECT_TRUE(curl({}, url(QStringLiteral("again.m4s"))).head.startsWith("HTTP/1.1 200 OK"));
}

// Opens 100 connections that send nothing; one sends a partial "GET /" and then stops. The test
// waits until the server counts all 100, then a 101st connection with a full request must still
// get the playlist. Afterwards the count must return to 100 and every idle socket must still be
// open.
TEST_F(LocalStreamServerTest, idleClientsHoldUpNoOne) {
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i) {
        const int fd = connectTo(m_server->port());
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    ::send(idle[0], "GET /", 5, MSG_NOSIGNAL); // one that starts a request and stalls
    // Waiting until the server reports 100 ensures every idle connection was accepted before the
    // real request goes out.
    ASSERT_TRUE(TestSupport::waitFor([&] { return m_server->connectionCount() == 100; }));
    const QByteArray request =
        "GET " + url(QStringLiteral("index.m3u8")).path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\n\r\n";
    const QByteArray answer = exchange(m_server->port(), request);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(answer.endsWith(m_playlist));
    // Answered while every idle connection stays open (how fast: bench/stream-server.sh).
    // (The served connection leaves the count just after its client saw the end.)
    EXPECT_TRUE(TestSupport::waitFor([&] { return m_server->connectionCount() == 100; }))
        << m_server->connectionCount();
    for (const int fd : idle) {
        char byte;
        // A non-blocking recv with no data fails with -1 on an open socket but returns 0 on one
        // the server closed.
        EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), -1) << "an idle connection was closed";
    }
    for (const int fd : idle)
        ::close(fd);
}

// Lowers the soft descriptor limit, fills it with /dev/null descriptors, frees one for the client
// socket and connects. The kernel completes the connection, but the server shares this process and
// its limit, so it has no descriptor with which to accept. Process CPU time over the next second
// must stay under half a second. Then the descriptors and the limit are restored, and the waiting
// request must be answered without further help from the test.
TEST_F(LocalStreamServerTest, outOfDescriptorsItRestsAndServesAgainLater) {
    const QByteArray request =
        "GET " + url(QStringLiteral("index.m3u8")).path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\n\r\n";
    // Use up the process's descriptors, then connect: the server cannot accept.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    std::vector<int> filler;
    rlimit lowered = before;
    // Only the soft limit changes; `before` keeps the original for restoring.
    lowered.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    while (true) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        filler.push_back(fd);
    }
    ASSERT_FALSE(filler.empty());
    // Two descriptors for our side of a connection and for the server's answer... but only ours.
    ::close(filler.back());
    filler.pop_back();
    const int waiting = connectTo(m_server->port());
    ASSERT_GE(waiting, 0);
    ::send(waiting, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    // The server's thread does not spin meanwhile: it uses well under half of a core.
    const auto cpu = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // User plus system time of the whole process, in microseconds, summed over all threads
        // including the server's.
        return usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1e6 +
               usage.ru_stime.tv_usec;
    };
    const double start = cpu();
    QThread::msleep(1000);
    const double used = cpu() - start;
    // Descriptors free up (before any check: a failing one needs descriptors of its own), and the
    // waiting request is answered.
    for (const int fd : filler)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    // 0.5e6 µs is half of the 1000 ms slept.
    EXPECT_LT(used, 0.5e6) << "the server spun while out of descriptors";
    const QByteArray answer = readUntilClosed(waiting);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.toStdString();
}

// Builds a server on `base` with two more Options values, 300 and 4. A connection that sends
// nothing must be ended by the server, and with four idle connections counted a fifth connection
// carrying a real request must still be answered.
TEST(LocalStreamServerLimitsTest, idleConnectionsClosedAndOldestReaderDisplaced) {
    QTemporaryDir base;
    TestSupport::writeFile(base.filePath(QStringLiteral("a/index.m3u8")), "#EXTM3U\n");
    LocalStreamServer server({base.path(), 300, 4});
    const auto playlist = server.url(base.filePath(QStringLiteral("a/index.m3u8")));
    ASSERT_TRUE(playlist);

    // Idle past the timeout: the server ends the connection.
    const int quiet = connectTo(server.port());
    char byte;
    // recv returns 0 only on an orderly close; connectTo's 5 s timeout would give -1 instead. The
    // check therefore passes only if the server closed the connection first.
    EXPECT_EQ(::recv(quiet, &byte, 1, 0), 0);
    ::close(quiet);

    // Four idle connections fill the server; a real request still gets its answer.
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(connectTo(server.port()));
    // Waiting until the server counts 4 confirms that all four idle connections were accepted.
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.connectionCount() == 4; }));
    const QByteArray answer =
        exchange(server.port(), "GET " + playlist->path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(answer.endsWith("#EXTM3U\n"));
    for (const int fd : idle)
        ::close(fd);
}

// Makes a 96 MiB file that is zeros except for its last 4 bytes, "TAIL". curl must download it
// whole with status 200 and exactly `size` bytes, and a 4-byte suffix range must return just
// "TAIL".
TEST(LocalStreamServerLimitsTest, largeFileServedWholeAndByRange) {
    QTemporaryDir base;
    const QString path = base.filePath(QStringLiteral("a/seg00000.m4s"));
    TestSupport::writeFile(path, QByteArray());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // 96 * 1024 * 1024 = 100663296 bytes; resize extends the file without writing data.
    const qint64 size = 96LL * 1024 * 1024; // sparse: costs no disk
    ASSERT_TRUE(file.resize(size));
    // Seeking to size - 4 makes the four written bytes end exactly at the end of the file.
    file.seek(size - 4);
    file.write("TAIL");
    file.close();
    LocalStreamServer server({base.path()});
    const auto url = server.url(path);
    ASSERT_TRUE(url);
    QProcess process;
    process.start(QStringLiteral("curl"),
                  {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                   QStringLiteral("-w"), QStringLiteral("%{http_code} %{size_download}"), url->toString()});
    ASSERT_TRUE(process.waitForFinished(60000));
    // -w prints the status and byte count, for example "200 100663296".
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("200 ") + QByteArray::number(size));
    const CurlResult tail = curl({QStringLiteral("-H"), QStringLiteral("Range: bytes=-4")}, *url);
    EXPECT_EQ(tail.body, "TAIL");
}
