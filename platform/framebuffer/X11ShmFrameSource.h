#pragma once

#include "FrameSource.h"

#include <cstdint>

struct xcb_connection_t;

// Reads the root window of an X server over a connection of its own. With MIT-SHM the server
// copies each picture into one shared-memory segment that is kept across frames; without it
// (or when forced) pictures come through plain GetImage replies.
class X11ShmFrameSource : public FrameSource {
public:
    enum class Transfer { Automatic, GetImageOnly };

    explicit X11ShmFrameSource(QString displayName, Transfer transfer = Transfer::Automatic);
    ~X11ShmFrameSource() override;

    bool open() override;
    QSize size() const override { return size_; }
    bool grab(BgraFrame& frame) override;
    QString name() const override;

    bool usesSharedMemory() const { return segment_ != 0; }

private:
    bool attachSegment(std::size_t bytes);
    void detachSegment();
    bool refreshGeometry();
    void readEvents();
    void takeResize(int width, int height);
    bool grabShared(BgraFrame& frame);
    bool grabPlain(BgraFrame& frame);
    void close();

    QString displayName_;
    Transfer transfer_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    QSize size_;
    std::uint32_t segment_ = 0;
    int shmId_ = -1;
    std::uint8_t* shmAddress_ = nullptr;
    std::size_t shmBytes_ = 0;
};
