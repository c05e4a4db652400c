// The desktop entries we install pass the desktop's own validator, each under one main menu
// category (more would list the program once per category).
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntriesTest, EveryEntryValidatesWithOneMainCategory) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    const QString source = QStringLiteral(QC_SOURCE_DIR);
    const QStringList entries{source + QStringLiteral("/app/data/org.halcyrin.QuorvaneConverter.desktop"),
                              source + QStringLiteral("/app/halcyrin/data/org.halcyrin.Halcyrin.desktop")};
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        ASSERT_TRUE(QFile::exists(entry));
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {entry});
        ASSERT_TRUE(validate.waitForFinished(30000));
        const QString said = QString::fromUtf8(validate.readAll());
        EXPECT_EQ(validate.exitCode(), 0) << said.toStdString();
        // Hints do not fail the validator; this one matters to every menu.
        EXPECT_FALSE(said.contains(QStringLiteral("more than one main category"))) << said.toStdString();
    }
}

} // namespace
