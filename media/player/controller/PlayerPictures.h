#pragma once

#include "media/entries/MediaEntry.h"
#include "media/player/pictures/PlayerPictureLoader.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QTimer>

#include <functional>

class QNetworkAccessManager;

// The player's pictures: the one in view decoded off the main thread at the size the screen
// needs, its neighbours in the list decoded ahead so that stepping shows them at once, every
// other decode stopped, animations played frame by frame while they are in view, and a server's
// picture downloaded. Main thread.
class PlayerPictures : public QObject {
    Q_OBJECT

public:
    // What show() answers once: the picture's first frame and full size, or the sentence that
    // says why there is none.
    struct Shown {
        QImage image;
        QSize fullSize;
        QString error;
    };
    using Answer = std::function<void(const Shown& shown)>;
    // Every further frame of an animation in view.
    using Frame = std::function<void(const QImage& frame)>;

    explicit PlayerPictures(QObject* parent = nullptr);
    ~PlayerPictures() override;

    // Shows `entries[index]` (a picture): `answer` once, then `frame` for each frame of an
    // animation until leave(). The pictures beside it in `entries` are decoded ahead.
    void show(const QList<MediaEntry>& entries, int index, Answer answer, Frame frame);
    // `region` (normalised) of the local picture in view, decoded at full detail to cover
    // `pixels`; `answer` gets it unless the view asked for another part meanwhile or the picture
    // was left.
    using Detail = std::function<void(const QImage& detail, const QRectF& region)>;
    void detail(const QRectF& region, const QSize& pixels, Detail answer);
    // Nothing more is answered or animated for the picture in view; its neighbours stay wanted.
    void leave();
    // Forgets every picture (the window closed).
    void clear();

    // The size pictures are decoded at: the screen's, in device pixels.
    static QSize target();
    // Tests: the loader.
    PlayerPictureLoader& loader() { return m_loader; }

private:
    void answered(PlayerPictureLoader::Id id, const PlayerPictureResult& result);
    void nextFrame();

    PlayerPictureLoader m_loader;
    PlayerPictureLoader::Id m_request = 0;
    LocalPath m_path;
    PlayerPictureLoader::Id m_detailRequest = 0;
    Detail m_detail;
    QList<PlayerPictureLoader::Id> m_ahead;
    Answer m_answer;
    Frame m_frame;
    QList<QImage> m_frames;
    QList<int> m_delays;
    int m_frameIndex = 0;
    QTimer m_animation;
    QPointer<QNetworkAccessManager> m_network;
    quint64 m_generation = 0;
};
