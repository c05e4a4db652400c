#pragma once

#include <QImage>
#include <QSize>

// What the engine knows of its pipeline, gathered on the pipeline's own thread (where a query may
// wait on a source that is slow to answer) and handed to the main thread as a plain value.
struct PipelineFacts {
    int videoStreams = 0;
    int audioStreams = 0;
    // Nanoseconds; negative while unknown.
    qint64 durationNs = -1;
    // The picture's size after the orientation flip, widened by its pixel aspect ratio; invalid
    // without video.
    QSize videoSize;
    // Frames per second; 0 when unknown.
    double frameRate = 0;
    // The first picture in the audio stream's tags (a song's cover); null without one.
    QImage audioArtwork;
};
