#pragma once

#include <QPixmap>
#include <QSize>

// The round play sign laid over a paused video preview.
class PlayIcon {
public:
    static QPixmap pixmap(const QSize& points);
};
