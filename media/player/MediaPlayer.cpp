#include "media/player/MediaPlayer.h"

#include "media/player/controller/MediaPlayerController.h"

MediaPlayer& MediaPlayer::shared() {
    static MediaPlayer* instance = new MediaPlayer;
    return *instance;
}
void MediaPlayer::open(const QUrl&) {}
MediaPlayerController* MediaPlayer::open(const QList<MediaEntry>&, int) {
    return nullptr;
}
void MediaPlayer::chooseAndOpen() {}
MediaPlayer::Playlist MediaPlayer::playlist(const QUrl&) {
    return {};
}
QString MediaPlayer::chooserMessage() {
    return QStringLiteral(
        "Choose a video, song or picture. The player can then step through everything else in its folder.");
}
QStringList MediaPlayer::chooserFilters() {
    return {};
}
