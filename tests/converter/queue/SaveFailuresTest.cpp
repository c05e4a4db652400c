// A full disk and a folder we may not write, for every kind of conversion: the plain sentences,
// and nothing left behind. Needs a small file system of its own (tmpfs), so it runs as root and
// is skipped elsewhere.
#include "converter/ConverterEngine.h"
#include "converter/queue/ConverterModel.h"
#include "converter/queue/OutputFile.h"
#include "support/ConverterTestSupport.h"
#include "support/DocumentFixtures.h"
#include "support/MediaFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using ConverterTestSupport::target;

// Runs mount with the given arguments and counts it a success only if it finishes within ten
// seconds, exits normally and returns 0.
bool mountCommand(const QStringList& arguments) {
    QProcess mount;
    mount.start(QStringLiteral("mount"), arguments);
    return mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
           mount.exitCode() == 0;
}

// Gives each test a 1 MiB tmpfs at volume, where outputs go, with inputs beside it on the ordinary
// temporary file system, so filling or freezing the volume never touches the inputs.
class SaveFailuresTest : public ::testing::Test {
protected:
    void SetUp() override {
        DocumentFixtures::useSharedOfficeProfile();
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system for the test needs root";
        volume = dir.filePath(QStringLiteral("volume"));
        QDir().mkpath(volume);
        // size=1m caps the volume at 1 MiB, so fill writes at most that much.
        if (!mountCommand({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=1m"), QStringLiteral("tmpfs"), volume}))
            GTEST_SKIP() << "tmpfs cannot be mounted here";
        // Set only after mount succeeds, so TearDown unmounts only a volume this fixture mounted.
        mounted = true;
        inputs = dir.filePath(QStringLiteral("inputs"));
        QDir().mkpath(inputs);
    }
    void TearDown() override {
        // umount -l detaches even if a file on the volume is still open. TearDown runs before dir
        // is destroyed, so the temporary folder is removed with the volume already gone from it.
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), volume});
    }
    // Fills the volume to the last byte.
    void fill() {
        // O_TRUNC frees whatever an earlier fill left, so each call starts from an empty filler.
        const int fd = ::open(QFile::encodeName(volume + QStringLiteral("/filler")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray block(65536, 'x');
        // Writes 64 KiB blocks until one is refused or short, then goes on with 32 KiB, 16 KiB and
        // so on down to single bytes, so the space smaller than a block is taken too.
        for (qsizetype size = block.size(); size >= 1; size /= 2)
            while (::write(fd, block.constData(), size_t(size)) == ssize_t(size)) {
            }
        ::close(fd);
    }
    // Fills the volume, then frees `bytes` (in whole pages) for the output to run into.
    void fillLeaving(qint64 bytes) {
        fill();
        const QString filler = volume + QStringLiteral("/filler");
        // Shortening the filler by bytes gives that much space back to the volume. With 0, the
        // volume stays full.
        ASSERT_EQ(::truncate(QFile::encodeName(filler).constData(), QFileInfo(filler).size() - bytes), 0);
    }
    void makeReadOnly() {
        // Remounting read-only makes every create on the volume fail, as a folder that may not be
        // written does.
        ASSERT_TRUE(mountCommand({QStringLiteral("-o"), QStringLiteral("remount,ro"), volume}));
    }
    // Everything on the volume except the filler, hidden entries included: what a failed
    // conversion left behind.
    QStringList leftovers() const {
        QStringList names = QDir(volume).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }
    // One conversion of each kind that writes far more than nothing.
    QList<std::pair<QString, ConvertResult>> convertEveryKind() {
        // Inputs are written under inputs, off the volume, so only the outputs meet the full or
        // read-only volume.
        const QString picture = PictureFixtures::picture(inputs + QStringLiteral("/photo.png"), 400, 300);
        const QString pdf = PictureFixtures::pdf(inputs + QStringLiteral("/report.pdf"),
                                                 {{QSizeF(300, 200), {{QStringLiteral("Some text")}}}});
        const QString page =
            TestSupport::writeFile(inputs + QStringLiteral("/page.html"), DocumentFixtures::html());
        // Each entry pairs a label for failure messages with the result of one conversion whose
        // output goes to the volume.
        return {
            {QStringLiteral("picture"),
             ConverterEngine::convertImage(picture, volume + QStringLiteral("/photo.tiff"), target("tiff"),
                                           {})},
            {QStringLiteral("pictures to PDF"),
             ConverterEngine::picturesToPDF({picture}, volume + QStringLiteral("/photo.pdf"), {})},
            {QStringLiteral("PDF pages"),
             ConverterEngine::convertPDF(pdf, volume + QStringLiteral("/report pages"), target("pdf-png"),
                                         {})},
            {QStringLiteral("PDF text"),
             ConverterEngine::convertPDF(pdf, volume + QStringLiteral("/report.txt"), target("pdf-txt"), {})},
            {QStringLiteral("document"),
             ConverterEngine::convertDocument(page, volume + QStringLiteral("/page.pdf"), target("doc-pdf"))},
        };
    }
    ConverterModel::Status convertVideo(const char* targetId = "mov-prores") {
        MediaFixtures::Video video;
        video.width = 640;
        video.height = 480;
        video.seconds = 3;
        // The clip is made once and reused, because convertVideo can run many times in one test.
        const QString clip = QFileInfo::exists(inputs + QStringLiteral("/clip.mov"))
                                 ? inputs + QStringLiteral("/clip.mov")
                                 : MediaFixtures::video(inputs, QStringLiteral("clip.mov"), video);
        ConverterModel model;
        model.setFolder(volume);
        model.setChoice(QString::fromLatin1(targetId), ConvertKind::video);
        ConverterTestSupport::addAndWait(model, {clip});
        model.convertAll();
        // Waits up to 60 seconds for the model to go idle with the first row finished, and returns
        // that row's status whatever it is.
        TestSupport::waitFor([&] { return !model.isBusy() && model.items().first().status.finished(); },
                             60000);
        return model.items().first().status;
    }

    QTemporaryDir dir;
    QString volume;
    QString inputs;
    bool mounted = false;
};

// With no byte free, every kind must fail with the disk-full sentence and remove what it started,
// hidden temporaries included.
TEST_F(SaveFailuresTest, AFullDiskSaysSoForEveryKind) {
    fill();
    for (const auto& [kind, result] : convertEveryKind())
        EXPECT_EQ(ConverterTestSupport::message(result), OutputFile::diskFullMessage()) << kind.toStdString();
    EXPECT_EQ(convertVideo(), ConverterModel::Status::failed(OutputFile::diskFullMessage()));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(',')).toStdString();
}

TEST_F(SaveFailuresTest, AFullDiskIsNeverDoneForAnyTarget) {
    // ffmpeg can exit 0 after "No space left on device" and leave an empty or headless file.
    for (const qint64 room : {qint64(0), qint64(48 * 1024)}) {
        fillLeaving(room);
        // Seven targets per amount of free space, each expected to fail with the same sentence and
        // leave nothing behind.
        for (const char* id : {"mkv", "webm", "mp3", "flac", "avi", "mp4-copy", "gif"}) {
            EXPECT_EQ(convertVideo(id), ConverterModel::Status::failed(OutputFile::diskFullMessage()))
                << id << " with " << room << " bytes free";
            EXPECT_TRUE(leftovers().isEmpty())
                << id << ": " << leftovers().join(QLatin1Char(',')).toStdString();
        }
    }
}

TEST_F(SaveFailuresTest, AFolderWeMayNotWriteSaysSoForEveryKind) {
    // With the volume read-only, each kind must report the not-allowed sentence instead.
    makeReadOnly();
    for (const auto& [kind, result] : convertEveryKind())
        EXPECT_EQ(ConverterTestSupport::message(result), OutputFile::notAllowedMessage())
            << kind.toStdString();
    EXPECT_EQ(convertVideo(), ConverterModel::Status::failed(OutputFile::notAllowedMessage()));
}

} // namespace
