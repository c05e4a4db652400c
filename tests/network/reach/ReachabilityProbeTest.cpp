// The reachability probe on 127.0.0.1: a listening port and a closed one both answer, a port
// that can't be formed does not, and every probe answers once.
#include "network/reach/ReachabilityProbe.h"

#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

TEST(ReachabilityProbeTest, AnswersOnceForEachPort) {
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    const struct {
        const char* host;
        int port;
        bool reachable;
    } cases[] = {
        {"127.0.0.1", listening.serverPort(), true},
        // Refused: the host answered, so the mount may tell why.
        {"127.0.0.1", SshServer::freePort(), true},
        {"127.0.0.1", 0, false},
        {"127.0.0.1", -5, false},
        {"", 445, false},
    };
    QObject context;
    for (const auto& c : cases) {
        int answers = 0;
        bool reachable = false;
        ReachabilityProbe::reachable(QString::fromUtf8(c.host), c.port, &context, [&](bool answer) {
            ++answers;
            reachable = answer;
        });
        ASSERT_TRUE(TestSupport::waitFor([&] { return answers > 0; })) << c.host << ":" << c.port;
        EXPECT_EQ(reachable, c.reachable) << c.host << ":" << c.port;
        // The timer that would have said "no" has nothing left to say.
        TestSupport::waitFor([] { return false; }, 300);
        EXPECT_EQ(answers, 1);
    }
}

TEST(ReachabilityProbeTest, AGoneContextGetsNoAnswer) {
    bool answered = false;
    {
        QObject context;
        ReachabilityProbe::reachable(
            QStringLiteral("127.0.0.1"), SshServer::freePort(), &context, [&](bool) { answered = true; },
            0.2);
    }
    TestSupport::waitFor([] { return false; }, 500);
    EXPECT_FALSE(answered);
}

} // namespace
