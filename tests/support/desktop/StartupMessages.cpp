#include "StartupMessages.h"

#include "TestHelpers.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

} // namespace

StartupMessages::StartupMessages(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Startup messages go to the clients that listen for property changes on the root window.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_void_cookie_t selected = xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(connection, selected)) {
        std::free(error);
        xcb_disconnect(connection);
        return;
    }
    begin_ = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    more_ = atom(connection, "_NET_STARTUP_INFO");
    connection_ = connection;
}

StartupMessages::~StartupMessages()
{
    if (connection_)
        xcb_disconnect(connection_);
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
    if (!connection_)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->format == 8 && (message->type == begin_ || message->type == more_)) {
                if (message->type == begin_)
                    partial_.clear();
                const char* bytes = reinterpret_cast<const char*>(message->data.data8);
                const qsizetype length = qsizetype(strnlen(bytes, 20));
                partial_.append(bytes, length);
                if (length < 20)
                    messages_.append(std::exchange(partial_, {}));
            }
        }
        std::free(event);
    }
}
