/*
 * Captures an X server's root window over its own xcb connection. open() connects, finds the
 * screen, requires 32-bit pixels, subscribes to root size changes and, with MIT-SHM, attaches a
 * full-screen spare segment; grab() reads pending events, then either has the server write into a
 * shared segment the frame owns or copies a GetImage reply. Frames hold segments strongly and the
 * source only weakly, so a segment stays mapped while a frame holds it and is detached from the
 * server once none does. A per-connection serial stops frames reusing segments of an earlier
 * connection.
 */
#include "X11ShmFrameSource.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Plane mask with every bit set, so GetImage returns all planes.
constexpr std::uint32_t allPlanes = ~0u;

// Shared by all sources and only incremented, so each open() gets a nonzero serial no other
// connection in the process has had.
std::atomic<std::uint64_t> lastConnectionSerial{0};

// Rows of a 32-bit Z-pixmap reply or segment into the frame, which has the same size.
void copyRows(const std::uint8_t* source, int sourceStride, BgraFrame& frame)
{
    const int rowBytes = frame.width * 4;
    // Strides match when source rows are tightly packed, as grabPlain passes them, and the rows
    // then copy in one block.
    if (sourceStride == frame.stride) {
        std::memcpy(frame.row(0), source, static_cast<std::size_t>(frame.stride) * frame.height);
        return;
    }
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(frame.row(y), source + static_cast<std::size_t>(y) * sourceStride, rowBytes);
}

} // namespace

// A segment mapped into this process and attached to the server; it stays mapped as long as a
// frame holds it, even after the source is gone.
struct X11ShmFrameSource::Segment : BgraFrame::Storage {
    std::uint32_t id = 0;
    std::uint64_t connectionSerial = 0;

    ~Segment() override
    {
        // The segment was already marked for removal at attach, so this unmapping lets it go once
        // the server lets go too.
        if (data)
            shmdt(data);
    }
};

X11ShmFrameSource::X11ShmFrameSource(QString displayName, Transfer transfer)
    : displayName_(std::move(displayName))
    , transfer_(transfer)
{
}

X11ShmFrameSource::~X11ShmFrameSource()
{
    close();
}

QString X11ShmFrameSource::name() const
{
    return QStringLiteral("x11:%1%2").arg(displayName_, usesSharedMemory() ? QStringLiteral(" (MIT-SHM)") : QString());
}

bool X11ShmFrameSource::open()
{
    close();
    int screenNumber = 0;
    // With a new serial, frames holding segments from an earlier connection get a fresh segment on
    // their next grab.
    connectionSerial_ = ++lastConnectionSerial;
    connection_ = xcb_connect(displayName_.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        setError(QStringLiteral("cannot connect to X display %1").arg(displayName_));
        close();
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        setError(QStringLiteral("X display %1 has no screen %2").arg(displayName_).arg(screenNumber));
        close();
        return false;
    }
    root_ = it.data->root;
    size_ = QSize(it.data->width_in_pixels, it.data->height_in_pixels);

    // Only 32-bit pixels can be handed on as BGRA without conversion.
    bool thirtyTwoBit = false;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        // The last pixmap format whose depth matches the root's decides.
        if (f.data->depth == it.data->root_depth)
            thirtyTwoBit = f.data->bits_per_pixel == 32;
    }
    if (!thirtyTwoBit) {
        setError(QStringLiteral("X display %1 does not use 32-bit pixels").arg(displayName_));
        close();
        return false;
    }

    // Size changes of the root window arrive as ConfigureNotify events, read before each grab.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);

    if (transfer_ == Transfer::Automatic) {
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
        if (shm && shm->present) {
            // Sized for the screen at open time; segmentOf takes it only when large enough, and a
            // failed attach leaves grabs on GetImage.
            spare_ = attachSegment(static_cast<std::size_t>(size_.width()) * size_.height() * 4);
            sharedMemory_ = spare_ != nullptr;
        }
    }
    return true;
}

std::shared_ptr<X11ShmFrameSource::Segment> X11ShmFrameSource::attachSegment(std::size_t bytes)
{
    // Frees server ids of segments no frame holds before adding another.
    detachSegments(false);
    const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId < 0)
        return nullptr;
    void* address = shmat(shmId, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(shmId, IPC_RMID, nullptr);
        return nullptr;
    }
    auto segment = std::make_shared<Segment>();
    segment->data = static_cast<std::uint8_t*>(address);
    segment->bytes = bytes;
    segment->connectionSerial = connectionSerial_;
    segment->id = xcb_generate_id(connection_);
    // xcb_request_check waits for the server's answer, so the server has attached before the id is
    // marked for removal.
    xcb_generic_error_t* error = xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment->id, shmId, 0));
    // Marked for removal at once: the segment goes away with the last process attached to it.
    shmctl(shmId, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        // Dropping the only reference runs the Segment destructor, which unmaps the memory.
        return nullptr;
    }
    attached_.emplace_back(segment, segment->id);
    return segment;
}

// Detaches from the server the segments no frame holds any more, or all of them.
void X11ShmFrameSource::detachSegments(bool all)
{
    std::erase_if(attached_, [this, all](const auto& entry) {
        const std::shared_ptr<Segment> segment = entry.first.lock();
        // Held segments stay attached unless all are being detached, as on close.
        if (segment && !all)
            return false;
        if (segment)
            segment->connectionSerial = 0;
        if (connection_)
            xcb_shm_detach(connection_, entry.second);
        return true;
    });
}

// The frame's own segment when it came from this connection and is large enough; else the spare
// or a new one, which becomes the frame's storage. Null when no segment can be had.
X11ShmFrameSource::Segment* X11ShmFrameSource::segmentOf(BgraFrame& frame, std::size_t bytes)
{
    auto* own = dynamic_cast<Segment*>(frame.storage.get());
    // A segment too small after the screen grew, or one from an earlier connection, is replaced.
    if (own && own->connectionSerial == connectionSerial_ && own->bytes >= bytes)
        return own;
    std::shared_ptr<Segment> segment = spare_ && spare_->bytes >= bytes ? std::move(spare_) : attachSegment(bytes);
    // The spare is used at most once: it goes to this frame or, when too small, is dropped.
    spare_.reset();
    if (!segment)
        return nullptr;
    Segment* taken = segment.get();
    frame.adopt(std::move(segment));
    return taken;
}

void X11ShmFrameSource::close()
{
    spare_.reset();
    // Detached while the connection still exists; frames keep their mapped memory.
    detachSegments(true);
    sharedMemory_ = false;
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}

bool X11ShmFrameSource::refreshGeometry()
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
    if (!geometry)
        return false;
    const QSize now(geometry->width, geometry->height);
    std::free(geometry);
    // An unchanged size returns false so grab() stops retrying.
    if (now == size_)
        return false;
    takeResize(now.width(), now.height());
    return true;
}

void X11ShmFrameSource::takeResize(int width, int height)
{
    if (QSize(width, height) == size_)
        return;
    size_ = QSize(width, height);
}

void X11ShmFrameSource::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent by other clients; masking it lets those match too.
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configure->window == root_)
                takeResize(configure->width, configure->height);
        }
        std::free(event);
    }
}

bool X11ShmFrameSource::grab(BgraFrame& frame)
{
    if (!connection_ || xcb_connection_has_error(connection_)) {
        setError(QStringLiteral("X display %1 is not connected").arg(displayName_));
        return false;
    }
    // Pending ConfigureNotify events update size_ first, so the request below uses the latest
    // known root size.
    readEvents();
    // A failed request usually means the display was resized: read its size again and retry once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sharedMemory_ ? grabShared(frame) : grabPlain(frame))
            return true;
        if (!refreshGeometry())
            break;
    }
    return false;
}

bool X11ShmFrameSource::grabShared(BgraFrame& frame)
{
    const int w = size_.width();
    const int h = size_.height();
    // The frame's storage becomes a segment of at least w*h*4 bytes before the server writes into
    // it; without one, this grab falls back to GetImage.
    Segment* segment = segmentOf(frame, static_cast<std::size_t>(w) * h * 4);
    if (!segment)
        return grabPlain(frame);
    xcb_generic_error_t* error = nullptr;
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, root_, 0, 0, w, h, allPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
        &error);
    if (!reply) {
        setError(QStringLiteral("MIT-SHM GetImage failed (error %1)").arg(error ? error->error_code : -1));
        std::free(error);
        return false;
    }
    std::free(reply);
    // The picture is already in the frame's storage, tightly packed.
    frame.reshape(w, h);
    return true;
}

bool X11ShmFrameSource::grabPlain(BgraFrame& frame)
{
    const int w = size_.width();
    const int h = size_.height();
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, w, h, allPlanes), &error);
    if (!reply) {
        setError(QStringLiteral("GetImage failed (error %1)").arg(error ? error->error_code : -1));
        std::free(error);
        return false;
    }
    const int length = xcb_get_image_data_length(reply);
    // A reply shorter than w*h*4 bytes leaves the frame untouched and fails, so grab() checks the
    // size and may retry.
    const bool complete = length >= w * h * 4;
    if (complete) {
        frame.reshape(w, h);
        copyRows(xcb_get_image_data(reply), w * 4, frame);
    }
    std::free(reply);
    return complete;
}
