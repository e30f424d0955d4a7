#pragma once

#include "FrameSource.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct xcb_connection_t;

// Reads the root window of an X server over a connection of its own. With MIT-SHM the server
// writes each picture straight into a shared-memory segment that the frame keeps as its storage
// (one segment per frame, reused by every later grab into that frame), so the pixels are never
// copied on our side; without it (or when forced) pictures come through plain GetImage replies.
class X11ShmFrameSource : public FrameSource {
public:
    enum class Transfer { Automatic, GetImageOnly };

    explicit X11ShmFrameSource(QString displayName, Transfer transfer = Transfer::Automatic);
    ~X11ShmFrameSource() override;

    bool open() override;
    QSize size() const override { return size_; }
    bool grab(BgraFrame& frame) override;
    QString name() const override;

    bool usesSharedMemory() const { return sharedMemory_; }

private:
    struct Segment;

    std::shared_ptr<Segment> attachSegment(std::size_t bytes);
    Segment* segmentOf(BgraFrame& frame, std::size_t bytes);
    void detachSegments(bool all);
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
    bool sharedMemory_ = false;
    std::uint64_t connectionSerial_ = 0; // tells segments of this connection from older ones
    std::shared_ptr<Segment> spare_;     // made at open(), handed to the first frame
    // Every segment attached to the server, to detach those whose frames are gone.
    std::vector<std::pair<std::weak_ptr<Segment>, std::uint32_t>> attached_;
};
