// The merge of a recording as one process, for bench/merge-side-by-side.sh:
//   vantelor-merge-bench inputs DIR                  writes a 10-minute video_0.mp4 and audio_0.m4a
//   vantelor-merge-bench merge VIDEO AUDIO OUTPUT    merges them as a saved recording is merged
#include "MediaRemuxer.h"
#include "TenMinuteRecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "inputs") {
        QDir().mkpath(args[1]);
        const TenMinuteRecording inputs(args[1]);
        std::printf("%s\n%s\n", qPrintable(inputs.video()), qPrintable(inputs.audio()));
        return 0;
    }
    if (args.size() == 4 && args[0] == "merge") {
        MediaRemuxer remuxer;
        const MediaRemuxer::Result result = remuxer.run({args[1], args[2], args[3], 0});
        if (!result.ok) {
            std::fprintf(stderr, "merge failed: %s\n", qPrintable(result.error));
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: %s inputs DIR | merge VIDEO AUDIO OUTPUT\n", argv[0]);
    return 2;
}
