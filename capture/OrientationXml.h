#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>

#include <cstdint>

// The orientation file written beside a saved video: the root "orientation" with start, end,
// normal, type, width and height (in that order), then one "item" (time, ori) per log entry.
class OrientationXml {
public:
    struct Entry {
        std::uint64_t time = 0; // milliseconds since the recording started
        int ori = 80;
    };

    static QByteArray build(int endMilliseconds, QSizeF videoSize, const QList<Entry>& entries);
};
