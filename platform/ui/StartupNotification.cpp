/*
 * Reports that a start is complete by building a "remove:" message from the start id and
 * broadcasting it to the root window in client messages. complete() does nothing for an empty id
 * or when there is no X connection.
 */
#include "StartupNotification.h"

#include "X11Desktop.h"

#include <algorithm>
#include <cstring>

namespace {

// Sends the message with its terminating zero in 20-byte client messages to the root window: the
// first as _NET_STARTUP_INFO_BEGIN, the rest as _NET_STARTUP_INFO.
void broadcast(xcb_connection_t* connection, const QByteArray& message)
{
    const xcb_window_t root = X11Desktop::rootWindow(connection);
    const xcb_atom_t begin = X11Desktop::atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = X11Desktop::atom(connection, "_NET_STARTUP_INFO");
    // Without the root window or either atom, nothing is sent.
    if (root == XCB_WINDOW_NONE || begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    const QByteArray bytes = message + '\0';
    // A 25-byte message plus its zero makes 26 bytes: 20 bytes under the begin atom, then 6 under
    // the other, with the rest of that event left zero.
    for (qsizetype sent = 0; sent < bytes.size(); sent += 20) {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + sent, size_t(std::min<qsizetype>(20, bytes.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
}

} // namespace

void StartupNotification::complete(const QByteArray& startupId)
{
    if (startupId.isEmpty())
        return;
    if (xcb_connection_t* connection = X11Desktop::connection())
        broadcast(connection, removeMessage(startupId));
}

QByteArray StartupNotification::removeMessage(const QByteArray& startupId)
{
    // An id with no space, quote or backslash goes in bare.
    if (!startupId.contains(' ') && !startupId.contains('"') && !startupId.contains('\\'))
        return "remove: ID=" + startupId;
    QByteArray quoted = startupId;
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again: a"b becomes "a\"b".
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return "remove: ID=\"" + quoted + '"';
}
