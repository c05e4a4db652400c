// Drawing cost of the player's stage: 1080p frames handed to MediaStageView at 30 per second on
// the main thread for a given time, each drawn with the content transform into a 1280 × 720
// view. Prints, per frame, the median and 99th percentile of the drawing time and the frames
// dropped (replaced before they were drawn). The anchor is the plain way: a QLabel showing each
// frame as a smoothly scaled pixmap, over the same frames for a shorter time.
//
//   bench-player-draw [seconds=60] [anchor-seconds=10]
#include "media/player/stage/MediaVideoFrame.h"
#include "media/ui/MediaStageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFrameMs = 33; // 30 frames per second (33.3 ms)
const QSize kView(1280, 720);

std::vector<QImage> makeFrames() {
    std::vector<QImage> frames;
    for (int i = 0; i < 30; ++i) {
        QImage image(1920, 1080, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, QColor::fromHsv((i * 12) % 360, 180, 200));
        gradient.setColorAt(1, QColor::fromHsv((i * 12 + 180) % 360, 180, 120));
        painter.fillRect(image.rect(), gradient);
        painter.fillRect(QRect(60 * i, 400, 240, 240), Qt::white);
        frames.push_back(image);
    }
    return frames;
}

struct Figures {
    double median = 0;
    double p99 = 0;
    quint64 presented = 0;
    quint64 dropped = 0;
};

Figures summarise(std::vector<qint64> ns, quint64 presented, quint64 drawn) {
    Figures f;
    f.presented = presented;
    f.dropped = presented > drawn ? presented - drawn : 0;
    if (ns.empty())
        return f;
    std::sort(ns.begin(), ns.end());
    f.median = ns[ns.size() / 2] / 1e6;
    f.p99 = ns[std::min(ns.size() - 1, size_t(ns.size() * 0.99))] / 1e6;
    return f;
}

// Runs the event loop for `seconds`, handing a frame to `present` every 33 ms.
void drive(int seconds, const std::function<void(quint64)>& present) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    quint64 n = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { present(n++); });
    timer.start(kFrameMs);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    timer.stop();
    QCoreApplication::processEvents();
}

// The anchor: a label whose pixmap is each frame scaled smoothly to fit.
class AnchorLabel : public QLabel {
public:
    std::vector<qint64> times;
    quint64 drawn = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QElapsedTimer t;
        t.start();
        QLabel::paintEvent(event);
        times.push_back(t.nsecsElapsed() + m_scaleNs);
        ++drawn;
    }

public:
    qint64 m_scaleNs = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const int anchorSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    const std::vector<QImage> frames = makeFrames();

    MediaStageView stage;
    stage.resize(kView);
    stage.show();
    std::vector<qint64> times;
    times.reserve(size_t(seconds) * 31);
    stage.drawObserver = [&](qint64 ns) { times.push_back(ns); };
    stage.showVideo();
    drive(seconds, [&](quint64 n) { stage.presentFrame({frames[n % frames.size()], n / 30.0}); });
    const Figures ours = summarise(times, stage.framesPresented(), stage.framesDrawn());
    stage.hide();

    AnchorLabel label;
    label.resize(kView);
    label.setAlignment(Qt::AlignCenter);
    label.show();
    quint64 presented = 0;
    drive(anchorSeconds, [&](quint64 n) {
        QElapsedTimer t;
        t.start();
        const QPixmap pixmap = QPixmap::fromImage(
            frames[n % frames.size()].scaled(kView, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        label.m_scaleNs = t.nsecsElapsed();
        label.setPixmap(pixmap);
        ++presented;
    });
    const Figures anchor = summarise(label.times, presented, label.drawn);

    std::printf("stage (MediaStageView), %d s: median %.2f ms  p99 %.2f ms  dropped %llu of %llu frames\n",
                seconds, ours.median, ours.p99, (unsigned long long)ours.dropped,
                (unsigned long long)ours.presented);
    std::printf(
        "anchor (QLabel, smooth-scaled pixmap), %d s: median %.2f ms  p99 %.2f ms  dropped %llu of %llu "
        "frames\n",
        anchorSeconds, anchor.median, anchor.p99, (unsigned long long)anchor.dropped,
        (unsigned long long)anchor.presented);
    std::printf("goal: stage p99 <= 8 ms and no frame dropped -> %s\n",
                ours.p99 <= 8 && ours.dropped == 0 ? "met" : "not met");
    return 0;
}
