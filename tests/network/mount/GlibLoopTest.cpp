// GLib's default main context is dispatched on the main thread: by Qt's own GLib-based loop, or,
// where Qt runs without GLib (QT_NO_GLIB), by the fallback timer.
#include "network/mount/GlibLoop.h"

#include "support/TestSupport.h"

#include <glib.h>

#include <gtest/gtest.h>

namespace {

bool idleRunsOnTheMainLoop() {
    bool ran = false;
    g_idle_add(
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &ran);
    GlibLoop::ensure();
    return TestSupport::waitFor([&] { return ran; }, 5000);
}

TEST(GlibLoopTest, QtsOwnLoopRunsGlib) {
    // Debian's Qt is built with GLib: its dispatcher is GLib's, and no timer is needed.
    EXPECT_TRUE(GlibLoop::qtRunsGlib());
    EXPECT_TRUE(idleRunsOnTheMainLoop());
}

TEST(GlibLoopTest, WithoutGlibInQtTheContextStillRuns) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
    EXPECT_EQ(TestSupport::runHelperTest(QStringLiteral("GlibLoopTest.HelperWithoutGlib"), environment), 0);
}

TEST(GlibLoopTest, HelperWithoutGlib) {
    if (!TestSupport::joinParentSettings())
        GTEST_SKIP() << "runs in the process started by WithoutGlibInQtTheContextStillRuns";
    EXPECT_FALSE(GlibLoop::qtRunsGlib());
    EXPECT_TRUE(idleRunsOnTheMainLoop());
}

} // namespace
