/*
 * Picks the X server when DISPLAY is set and non-empty, else the framebuffer device at its default
 * path.
 */
#include "FrameSource.h"

#include "FbdevFrameSource.h"
#include "X11ShmFrameSource.h"

std::unique_ptr<FrameSource> FrameSource::createDefault()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty())
        return std::make_unique<X11ShmFrameSource>(QString::fromLocal8Bit(display));
    return std::make_unique<FbdevFrameSource>();
}
