/*
 * Listens on the root window for X startup-notification client messages and joins their 20-byte
 * chunks into whole messages. The constructor selects property-change events on the root window
 * and looks up the two message atoms; received() drains the pending events through take(), and
 * waitFor() polls received() until a given message appears.
 */
#include "StartupMessages.h"

#include "TestHelpers.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

StartupMessages::StartupMessages(const QString& display)
    : x_(display)
{
    if (!x_.isOpen())
        return;
    // Startup messages go to the clients that listen for property changes on the root window.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The checked request makes an error in selecting events visible; on error listening_ stays
    // false and take() does nothing.
    xcb_void_cookie_t selected = xcb_change_window_attributes_checked(x_.get(), x_.screen()->root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(x_.get(), selected)) {
        std::free(error);
        return;
    }
    begin_ = x_.atom("_NET_STARTUP_INFO_BEGIN");
    more_ = x_.atom("_NET_STARTUP_INFO");
    listening_ = true;
}

bool StartupMessages::waitFor(const QByteArray& message, std::chrono::milliseconds timeout)
{
    return testing_support::waitUntil([&] { return received().contains(message); }, timeout);
}

QByteArrayList StartupMessages::received()
{
    take();
    return messages_;
}

void StartupMessages::take()
{
    if (!listening_)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_.get())) {
        // Masking the top bit treats events delivered through SendEvent the same as others.
        if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->format == 8 && (message->type == begin_ || message->type == more_)) {
                // A begin chunk drops any message left unfinished before it.
                if (message->type == begin_)
                    partial_.clear();
                const char* bytes = reinterpret_cast<const char*>(message->data.data8);
                // A full chunk has no terminating nul, so the length is bounded by the 20 data
                // bytes.
                const qsizetype length = qsizetype(strnlen(bytes, 20));
                partial_.append(bytes, length);
                // A chunk shorter than 20 bytes ends the message; the message is appended and the
                // partial buffer is emptied for the next one.
                if (length < 20)
                    messages_.append(std::exchange(partial_, {}));
            }
        }
        // Every polled event is freed, including the ones that are not startup messages.
        std::free(event);
    }
}
