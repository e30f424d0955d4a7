#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The facts of a crash, written by the crashing thread before anything else is tried, with
// async-signal-safe calls only, to a file opened in advance. A crash handler that then hangs
// or dies (a crash inside malloc, a lock held by the crashed thread) still leaves them, and the
// next start can make its record from them. The note is plain text:
//   the facts given at open() ("key=value" lines), "time=<seconds since 1970>", "signal=<n>",
//   "reason=<text>" (uncaught exceptions), one "frame=0x<address>" per return address, "end".
class CrashNote {
public:
    struct Content {
        QMap<QString, QString> facts;
        qint64 time = 0;
        int signal = 0;
        QString reason;
        QList<quintptr> frames;
    };

    // Opens (creating, not truncating) the note file of this process; facts are copied now.
    static bool open(const QString& path, const QMap<QString, QString>& facts);
    // Writes the note; async-signal-safe. Does nothing when no note file is open.
    static void write(int signal, void* const* frames, int frameCount, const char* reason);
    // Empties the open note: its crash has been recorded another way. Async-signal-safe.
    static void clear();

    // A complete note in the file; nothing when it is absent, empty or cut short.
    static std::optional<Content> read(const QString& path);
    // Empties the note file at path: its crash has been recorded.
    static void discard(const QString& path);
};
