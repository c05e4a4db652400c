// Converting a document never reaches the network: a page's remote stylesheet, pictures and
// scripts point at a web server the test runs on 127.0.0.1, which must hear nothing, while a
// picture beside the page is still used.
#include "converter/documents/DocumentEngine.h"
#include "support/DocumentFixtures.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers every request on 127.0.0.1 with a small body and counts the connections it accepted.
class CountingServer {
public:
    // The port stays zero from value-initialisation, so bind takes any free loopback port and
    // getsockname reads back which one. On any failure m_port stays 0 and no thread starts, which
    // the fixture's SetUp catches.
    CountingServer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Setting m_stop first lets serve leave its loop within one 50 ms poll, so join returns before
    // the socket is closed.
    ~CountingServer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    int port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    // Polling with a 50 ms timeout keeps the loop from blocking in accept, so m_stop is checked at
    // least that often.
    void serve() {
        while (!m_stop) {
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // The count rises as soon as a connection is accepted, before anything is read, so
            // even a client that sends nothing is counted.
            ++m_connections;
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            // sizeof minus one leaves out the terminating NUL; MSG_NOSIGNAL keeps a client that
            // already hung up from raising SIGPIPE.
            static const char answer[] =
                "HTTP/1.0 200 OK\r\nContent-Type: text/css\r\n\r\nbody { color: red }\n";
            (void)::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    // Atomic because serve increments it on its own thread while the test reads it.
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

class OfflineDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DocumentFixtures::useSharedOfficeProfile();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_GT(m_server.port(), 0);
    }

    // The output is named after the input plus the format, for example page.html.pdf, which the
    // tests read back.
    ConvertResult convert(const QString& name, const QByteArray& page, const QString& format) {
        DocumentEngine::Request request;
        request.input = TestSupport::writeFile(m_dir.filePath(name), page);
        request.output = m_dir.filePath(name + QStringLiteral(".") + format);
        request.format = format;
        request.folder = m_dir.path();
        request.normalize = true;
        request.inputSize = page.size();
        return DocumentEngine::shared().convert(request);
    }
    // Builds a URL on the counting server's port, so any fetch of it shows up in connections().
    QString remote(const char* name) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.port()).arg(QLatin1String(name));
    }

    QTemporaryDir m_dir;
    CountingServer m_server;
};

// The page links a remote stylesheet and a remote picture and also uses a local picture beside it.
TEST_F(OfflineDocumentsTest, RemoteResourcesAreNeverFetchedAndLocalOnesStay) {
    QImage beside(64, 48, QImage::Format_RGB32);
    beside.fill(Qt::darkGreen);
    ASSERT_TRUE(beside.save(m_dir.filePath(QStringLiteral("beside.png"))));
    const QByteArray page = QStringLiteral("<html><head><meta charset=\"utf-8\">"
                                           "<link rel=\"stylesheet\" href=\"%1\"></head><body>"
                                           "<p>Offline page words</p><img src=\"%2\"><img src=\"beside.png\">"
                                           "</body></html>")
                                .arg(remote("style.css"), remote("remote.png"))
                                .toUtf8();
    // Three formats are converted from the same page, and none of them may reach the server.
    for (const char* format : {"pdf", "txt", "docx"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(convert(QStringLiteral("page.html"), page, QString::fromLatin1(format)), std::nullopt);
    }
    EXPECT_EQ(m_server.connections(), 0);
    EXPECT_TRUE(TestSupport::readFile(m_dir.filePath(QStringLiteral("page.html.txt")))
                    .contains("Offline page words"));

    // The picture beside the page is in the PDF: the office still reads local files.
    const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    // Without pdfimages the network check has already run; only the picture check is skipped.
    if (pdfimages.isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    QProcess list;
    list.start(pdfimages, {QStringLiteral("-list"), m_dir.filePath(QStringLiteral("page.html.pdf"))});
    ASSERT_TRUE(list.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Two header lines, then one line per picture.
    EXPECT_GE(lines.size(), 3) << lines.join('\n').toStdString();
}

// Three remote scripts sit in a page declared and encoded as ISO-8859-1, so each accented letter
// is a single byte in the input.
TEST_F(OfflineDocumentsTest, ALatinOnePageWithRemoteScriptsConvertsWithItsAccents) {
    const QByteArray page =
        QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                       "content=\"text/html; charset=iso-8859-1\">"
                       "<script src=\"%1\"></script><script src=\"%2\"></script>"
                       "<script src=\"%3\"></script></head>"
                       "<body><p>Caf\u00e9 cr\u00e8me \u00e0 la fran\u00e7aise</p></body></html>")
            .arg(remote("a.js"), remote("b.js"), remote("c.js"))
            .toLatin1();
    EXPECT_EQ(convert(QStringLiteral("latin.html"), page, QStringLiteral("pdf")), std::nullopt);
    EXPECT_EQ(convert(QStringLiteral("latin.html"), page, QStringLiteral("txt")), std::nullopt);
    // The text output is read as UTF-8, so the accents must have been decoded from Latin-1 and
    // written back correctly.
    EXPECT_TRUE(QString::fromUtf8(TestSupport::readFile(m_dir.filePath(QStringLiteral("latin.html.txt"))))
                    .contains(QStringLiteral("Caf\u00e9 cr\u00e8me \u00e0 la fran\u00e7aise")));
    EXPECT_EQ(m_server.connections(), 0);
}

} // namespace
