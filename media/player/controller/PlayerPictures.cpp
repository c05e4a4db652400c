/*
 * Local pictures go through the loader, which decodes the one in view and decodes its picture
 * neighbours ahead. A server's picture is downloaded and decoded from the reply. answered() routes
 * each loader result to the detail request, the picture in view, or nowhere, and an animated
 * picture then steps through its frames on a single-shot timer. leave() bumps a generation that
 * late downloads check and cancels only the requests for the picture in view. clear() also cancels
 * the neighbours.
 */
#include "media/player/controller/PlayerPictures.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>

namespace {

constexpr auto kUnreadable = "This picture couldn't be opened.";

} // namespace

PlayerPictures::PlayerPictures(QObject* parent)
    : QObject(parent) {
    connect(&m_loader, &PlayerPictureLoader::answered, this, &PlayerPictures::answered);
    m_animation.setSingleShot(true);
    connect(&m_animation, &QTimer::timeout, this, &PlayerPictures::nextFrame);
}

PlayerPictures::~PlayerPictures() = default;

QSize PlayerPictures::target() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, or with an empty screen size, decoding targets 1920 x 1080.
    if (!screen)
        return QSize(1920, 1080);
    // Logical size times the device pixel ratio: 1280 x 720 at ratio 2 gives 2560 x 1440.
    const QSize size = screen->size() * screen->devicePixelRatio();
    return size.isEmpty() ? QSize(1920, 1080) : size;
}

void PlayerPictures::show(const QList<MediaEntry>& entries, int index, Answer answer, Frame frame) {
    // leave() runs first, so an index outside the list still ends the previous picture's answers
    // and animation, but it starts nothing new.
    leave();
    if (index < 0 || index >= entries.size())
        return;
    m_answer = std::move(answer);
    m_frame = std::move(frame);
    const MediaEntry& entry = entries.at(index);
    // Captured by the download's handler; a later show() or leave() bumps the generation, so that
    // reply is then dropped unanswered.
    const quint64 generation = m_generation;
    if (!entry.local) {
        // A server's picture: downloaded, then decoded from its bytes.
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        QNetworkReply* reply = m_network->get(QNetworkRequest(entry.url));
        connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
            reply->deleteLater();
            if (generation != m_generation || !m_answer)
                return;
            const QImage image = QImage::fromData(reply->readAll());
            const Answer give = std::exchange(m_answer, {});
            give(image.isNull() ? Shown{{}, {}, QString::fromLatin1(kUnreadable)}
                                : Shown{image, image.size(), {}});
        });
        return;
    }
    // By the path's bytes, which need not decode.
    const LocalPath path = LocalPath::fromUrl(entry.url);
    m_path = path;
    // The pictures on either side are decoded ahead, after the one in view.
    QList<LocalPath> neighbours;
    // The next entry is checked first, then the previous one. Only local pictures are decoded
    // ahead.
    for (const int beside : {index + 1, index - 1}) {
        if (beside < 0 || beside >= entries.size())
            continue;
        const MediaEntry& other = entries.at(beside);
        if (other.local && other.kind == PlayerMediaKind::image)
            neighbours << LocalPath::fromUrl(other.url);
    }
    m_loader.setWanted(path, neighbours);
    m_request = m_loader.request(path, target());
    // New requests first: one for a picture already on its way shares its decode, which
    // cancelling the old request then leaves running.
    QList<PlayerPictureLoader::Id> ahead;
    for (const LocalPath& neighbour : neighbours)
        ahead << m_loader.request(neighbour, target());
    for (const PlayerPictureLoader::Id id : std::exchange(m_ahead, ahead))
        m_loader.cancel(id);
}

void PlayerPictures::detail(const QRectF& region, const QSize& pixels, Detail answer) {
    // Only a local picture in view has a path, so a server picture or a picture already left gets
    // no detail.
    if (m_path.isEmpty() || pixels.isEmpty())
        return;
    // Only the newest part asked for is worth decoding.
    if (m_detailRequest)
        m_loader.cancel(std::exchange(m_detailRequest, 0));
    m_detail = std::move(answer);
    m_detailRequest = m_loader.requestRegion(m_path, region, pixels);
}

void PlayerPictures::leave() {
    ++m_generation;
    m_path = {};
    m_detail = {};
    if (m_detailRequest)
        m_loader.cancel(std::exchange(m_detailRequest, 0));
    m_animation.stop();
    m_frames.clear();
    m_delays.clear();
    m_answer = {};
    m_frame = {};
    if (m_request)
        m_loader.cancel(std::exchange(m_request, 0));
}

void PlayerPictures::clear() {
    leave();
    for (const PlayerPictureLoader::Id id : std::exchange(m_ahead, {}))
        m_loader.cancel(id);
    m_loader.setWanted(LocalPath());
}

void PlayerPictures::answered(PlayerPictureLoader::Id id, const PlayerPictureResult& result) {
    // A neighbour's request is finished once it is answered, so it leaves the ahead list; its
    // result is not shown here.
    m_ahead.removeAll(id);
    if (id == m_detailRequest) {
        m_detailRequest = 0;
        if (result.ok() && m_detail)
            m_detail(result.picture->image, result.picture->region);
        return;
    }
    // Results for cancelled or replaced requests, or results that come after the answer was given,
    // are ignored.
    if (id != m_request || !m_answer)
        return;
    m_request = 0;
    const Answer answer = std::exchange(m_answer, {});
    if (!result.ok()) {
        // The loader's own message is used when it gives one; otherwise the fixed sentence is
        // used.
        answer(Shown{{}, {}, result.error.isEmpty() ? QString::fromLatin1(kUnreadable) : result.error});
        return;
    }
    const PlayerPicture& picture = *result.picture;
    answer(Shown{picture.image, picture.fullSize, {}});
    // Animation needs a frame callback; without one, only the first frame is shown.
    if (picture.animated() && m_frame) {
        m_frames = picture.frames;
        m_delays = picture.delays;
        m_frameIndex = 0;
        // Delays under 10 ms, and a missing delay read as 0, are raised to 10 ms so that the timer
        // never fires back to back.
        m_animation.start(std::max(m_delays.value(0), 10));
    }
}

void PlayerPictures::nextFrame() {
    if (m_frames.size() < 2 || !m_frame)
        return;
    // Wraps around: with 3 frames, index 2 goes back to 0.
    m_frameIndex = (m_frameIndex + 1) % int(m_frames.size());
    m_frame(m_frames.at(m_frameIndex));
    m_animation.start(std::max(m_delays.value(m_frameIndex), 10));
}
