#pragma once

#include <QList>
#include <QString>

// Decodes an MP4 file and finds where its picture turns bright and where its sound turns loud,
// on the file's presentation time line (edit lists applied, as a player shows it): the marks of
// a flash-and-beep recording.
class OnsetFinder {
public:
    struct Onsets {
        bool opened = false;
        QList<double> pictures; // seconds: first picture of each bright run
        QList<double> sounds;   // seconds: first loud sample of each loud run
    };

    // A picture is bright when the mean luma of its centre exceeds `brightLuma` (0-255); a loud
    // run starts at the first sample whose magnitude exceeds `loudLevel` (0-1) after at least
    // `quietSeconds` below it.
    static Onsets find(const QString& path, int brightLuma = 128, double loudLevel = 0.1, double quietSeconds = 0.2);
    // Audio onset minus picture onset for each picture onset, in seconds, paired with the
    // nearest sound onset.
    static QList<double> offsets(const Onsets& onsets);
};
