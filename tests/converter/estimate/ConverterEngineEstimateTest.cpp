/*
 * Checks how the converter engine sizes an output before converting. It covers which targets need
 * a trial encode of samples, how far each sample correction factor may stray from 1, and the sizes
 * it calculates straight from a probe for sound targets. The `song` helper builds a one-stream
 * audio probe with a chosen duration, sample rate and channel count, so each case varies just
 * those inputs. calculatedSize gives a number when the target copies streams, or when the probe
 * carries both sound and a duration. It gives none for targets that must be sampled.
 */
#include "converter/ConverterEngine.h"
#include "converter/ffmpeg/FFmpeg.h"

#include "support/ConverterTestSupport.h"
#include <gtest/gtest.h>

namespace {

using ConverterTestSupport::target;

// Builds a probe of a WAV file holding one audio stream at index 0. The duration is stored as text
// through QString::number, so 60 becomes "60" and 0 becomes "0".
FFmpeg::Probe song(double seconds, std::optional<QString> sampleRate, std::optional<int> channels) {
    FFmpeg::Probe probe;
    FFmpeg::Stream sound;
    sound.index = 0;
    sound.codecType = QStringLiteral("audio");
    sound.sampleRate = sampleRate;
    sound.channels = channels;
    probe.streams.append(sound);
    probe.format = FFmpeg::Format{};
    probe.format->formatName = QStringLiteral("wav");
    probe.format->duration = QString::number(seconds);
    return probe;
}

TEST(ConverterEngineEstimateTest, NeedsSample) {
    for (const ConvertTarget& t : ConvertTarget::all()) {
        // Expected rule: every video output is sampled except the stream copy to MP4, and gif is
        // sampled whatever its output kind. Every other target is calculated instead.
        const bool expected = (t.output == ConvertKind::video && t.id != QLatin1String("mp4-copy")) ||
                              t.id == QLatin1String("gif");
        // Streaming the target id into the failure message names the target that broke the rule.
        EXPECT_EQ(ConverterEngine::needsSample(t), expected) << t.id.toStdString();
    }
    EXPECT_TRUE(ConverterEngine::needsSample(target("webm")));
    EXPECT_FALSE(ConverterEngine::needsSample(target("mp3")));
}

// Measured factors stay close to 1: a slip of a digit in the table would make every estimate of
// that format wrong by a multiple. Targets that are calculated, not sampled, are never scaled.
TEST(ConverterEngineEstimateTest, SampleCorrectionsArePlausible) {
    for (const ConvertTarget& t : ConvertTarget::all()) {
        // sampleCorrection is read for every target, so targets that are not sampled are checked
        // as well as those that are.
        const double factor = ConverterEngine::sampleCorrection(t);
        if (ConverterEngine::needsSample(t)) {
            EXPECT_GE(factor, 0.85) << t.id.toStdString();
            EXPECT_LE(factor, 1.15) << t.id.toStdString();
        } else {
            EXPECT_EQ(factor, 1.0) << t.id.toStdString();
        }
    }
}

// One row of CalculatedSoundSizes: the target id, the quality, the sample rate and channel count
// put into the probe, and the bytes expected for 60 seconds. A nullopt rate or channel count
// leaves that probe field unset.
struct SizeCase {
    const char* target;
    ConvertQuality quality;
    std::optional<QString> rate;
    std::optional<int> channels;
    qint64 bytes;
};

// Each expected size is derived from 60 s of sound. wav and aiff take 44100 × 2 channels × 2 bytes
// × 60 = 10,584,000, and flac and alac take 0.6 of that, 6,350,400. Lossy targets are bit rate ×
// 60 / 8, so mp3 balanced at 192 kbit/s gives 1,440,000 and opus small at 96 kbit/s gives 720,000.
// At 48000 Hz, wav grows to 48000 × 2 × 2 × 60 = 11,520,000.
TEST(ConverterEngineEstimateTest, CalculatedSoundSizes) {
    const QString cd = QStringLiteral("44100");
    const SizeCase cases[] = {
        {"wav", ConvertQuality::balanced, cd, 2, 10'584'000},
        {"aiff", ConvertQuality::small, cd, 2, 10'584'000},
        {"flac", ConvertQuality::balanced, cd, 2, 6'350'400},
        {"alac", ConvertQuality::best, cd, 2, 6'350'400},
        {"mp3", ConvertQuality::balanced, cd, 2, 1'440'000},
        {"mp3", ConvertQuality::best, cd, 2, 2'400'000},
        {"mp3", ConvertQuality::small, cd, 2, 960'000},
        {"opus", ConvertQuality::best, cd, 2, 1'440'000},
        {"opus", ConvertQuality::balanced, cd, 2, 960'000},
        {"opus", ConvertQuality::small, cd, 2, 720'000},
        {"m4a", ConvertQuality::best, cd, 2, 1'920'000},
        {"m4a", ConvertQuality::balanced, cd, 2, 1'440'000},
        {"m4a", ConvertQuality::small, cd, 2, 960'000},
        // A missing sample rate counts as 44100 Hz, a missing channel count as stereo.
        {"wav", ConvertQuality::balanced, std::nullopt, 2, 10'584'000},
        {"wav", ConvertQuality::balanced, QStringLiteral("n/a"), 2, 10'584'000},
        {"wav", ConvertQuality::balanced, cd, std::nullopt, 10'584'000},
        {"wav", ConvertQuality::balanced, cd, 0, 5'292'000}, // at least one channel
        {"wav", ConvertQuality::balanced, cd, 1, 5'292'000},
        {"wav", ConvertQuality::balanced, QStringLiteral("48000"), 2, 11'520'000},
    };
    // The source size is fixed at 123 bytes and appears in no expected value, so every result here
    // comes from the probe alone. The maximum size in ConvertOptions is 0.
    for (const SizeCase& c : cases) {
        const FFmpeg::Probe probe = song(60, c.rate, c.channels);
        EXPECT_EQ(
            ConverterEngine::calculatedSize(target(c.target), &probe, 123, ConvertOptions{c.quality, 0}),
            c.bytes)
            << c.target << " " << ConvertQuality(c.quality).id().toStdString();
    }
}

TEST(ConverterEngineEstimateTest, NothingToCalculate) {
    const ConvertOptions options;
    const FFmpeg::Probe withSound = song(60, QStringLiteral("44100"), 2);
    // A zero duration gives nothing to multiply a rate by.
    const FFmpeg::Probe noDuration = song(0, QStringLiteral("44100"), 2);
    FFmpeg::Probe silent = withSound;
    // Same format and duration but no streams at all, so there is no sound to size.
    silent.streams.clear();

    // A rewrap keeps the size, with or without a probe.
    EXPECT_EQ(ConverterEngine::calculatedSize(target("mp4-copy"), nullptr, 5'000, options), 5'000);
    // The copy target returns whatever source size it is given, here 7 bytes, even though the
    // probe describes a minute of sound.
    EXPECT_EQ(ConverterEngine::calculatedSize(target("mp4-copy"), &withSound, 7, options), 7);
    // A sound target with no probe, no duration or no audio stream gets no number rather than a
    // guess.
    EXPECT_EQ(ConverterEngine::calculatedSize(target("mp3"), nullptr, 5'000, options), std::nullopt);
    EXPECT_EQ(ConverterEngine::calculatedSize(target("mp3"), &noDuration, 5'000, options), std::nullopt);
    EXPECT_EQ(ConverterEngine::calculatedSize(target("mp3"), &silent, 5'000, options), std::nullopt);
    // Targets that are sampled (mp4, gif) and the png target get no calculated size, even from a
    // usable probe.
    EXPECT_EQ(ConverterEngine::calculatedSize(target("mp4"), &withSound, 5'000, options), std::nullopt);
    EXPECT_EQ(ConverterEngine::calculatedSize(target("gif"), &withSound, 5'000, options), std::nullopt);
    EXPECT_EQ(ConverterEngine::calculatedSize(target("png"), &withSound, 5'000, options), std::nullopt);
}

} // namespace
