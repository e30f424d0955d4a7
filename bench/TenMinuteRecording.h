#pragma once

#include <QString>

// The raw files of a 10-minute recording in a folder: "video_0.mp4" (ten seconds of moving,
// grainy 728x1280 pictures encoded at the preset-3 bit rate, repeated 60 times, each second
// starting with a key frame; time scale 15) and "audio_0.m4a" (600 s of stereo AAC at 64 kbit/s).
class TenMinuteRecording {
public:
    explicit TenMinuteRecording(const QString& folder);

    QString video() const { return video_; }
    QString audio() const { return audio_; }

private:
    void writeSeconds(const QString& path) const;
    void repeat(const QString& second, int times) const;
    void writeAudio() const;

    QString video_;
    QString audio_;
};
