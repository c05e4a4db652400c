#pragma once

// What the SFTP browser's tests share: a real sshd on 127.0.0.1 with a remote folder, the client
// pointed at it, key login (no keyring), and a Downloads folder inside the test's own home.
#include "network/sftp/SFTPClient.h"
#include "network/ui/sftp/SFTPBrowserModel.h"
#include "support/SshServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

class SFTPBrowserTestServer : public ::testing::Test {
protected:
    static constexpr int kWait = 60000;

    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QString error;
        if (!m_sshd.start(&error))
            GTEST_SKIP() << error.toStdString();
        SFTPClient::setProgramForTesting(m_sshd.sftpWrapper());
        m_remote = m_sshd.folder() + QStringLiteral("/remote");
        QDir().mkpath(m_remote);
        // Answered later, like the keyring: no password, so the client key logs in.
        SFTPBrowserModel::setDefaultPasswordSource(
            [](const NetworkServer&, QObject* context, std::function<void(std::optional<QString>)> done) {
                QTimer::singleShot(0, context, [done] { done(std::nullopt); });
            });
        // QStandardPaths reads the Downloads folder from user-dirs.dirs in XDG_CONFIG_HOME.
        m_downloads = m_sshd.folder() + QStringLiteral("/Downloads");
        TestSupport::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                               "XDG_DOWNLOAD_DIR=\"" + m_downloads.toUtf8() + "\"\n");
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), m_downloads);
    }

    void TearDown() override {
        SFTPClient::setProgramForTesting(QString());
        SFTPBrowserModel::setDefaultPasswordSource({});
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
    }

    NetworkServer record(const QString& path = QString()) const {
        NetworkServer server;
        server.name = QStringLiteral("Test Box");
        server.kind = NetworkServerKind::sftp;
        server.host = QStringLiteral("127.0.0.1");
        server.port = m_sshd.port();
        server.user = SshServer::currentUser();
        server.path = path;
        return server;
    }

    // Starts a listing of `path` and waits for its answer; true when it succeeded.
    static bool load(SFTPBrowserModel& model, const QString& path) {
        bool answered = false;
        bool ok = false;
        const auto connection = QObject::connect(&model, &SFTPBrowserModel::loaded, [&](bool success) {
            answered = true;
            ok = success;
        });
        model.load(path);
        EXPECT_TRUE(TestSupport::waitFor([&] { return answered; }, kWait)) << path.toStdString();
        QObject::disconnect(connection);
        return ok;
    }

    static QStringList names(const QList<SFTPEntry>& entries) {
        QStringList result;
        for (const SFTPEntry& entry : entries)
            result << entry.name;
        return result;
    }

    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name);
    }

    SshServer m_sshd;
    QString m_remote;
    QString m_downloads;
};
