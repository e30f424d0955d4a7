#pragma once

#include "BgraFrame.h"

#include <QSize>
#include <QString>

#include <memory>

// Where the screen recorder reads the display from.
class FrameSource {
public:
    virtual ~FrameSource() = default;

    // Connects to the display; false (with errorString()) when it cannot be read.
    virtual bool open() = 0;
    // The display's size in pixels as last seen (after open() or a grab).
    virtual QSize size() const = 0;
    // Copies the display's current contents into frame, reshaping it to the display's current
    // size. False when the display could not be read.
    virtual bool grab(BgraFrame& frame) = 0;
    virtual QString name() const = 0;
    QString errorString() const { return error_; }

    // The display of this machine: the X server named by $DISPLAY (MIT-SHM, or plain GetImage
    // without it), else the Linux framebuffer /dev/fb0. Not yet opened.
    static std::unique_ptr<FrameSource> createDefault();

protected:
    void setError(const QString& error) { error_ = error; }

private:
    QString error_;
};
