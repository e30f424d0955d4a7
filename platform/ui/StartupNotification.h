#pragma once

#include <QByteArray>

// The X desktop's startup notification: a launcher shows a busy cursor for a start it made
// (DESKTOP_STARTUP_ID in the started program's environment) until the program reports, through
// messages on the root window, that the start is complete. Qt reports it when the program's
// first window appears; a start that shows no window (it handed over to a running application)
// reports it here.
// Main thread, once the application object exists; nothing happens off X.
class StartupNotification {
public:
    // Tells the launcher that the start of that id is complete ("remove:").
    static void complete(const QByteArray& startupId);

    // The "remove:" message for the id, with the id quoted as the protocol asks where needed.
    static QByteArray removeMessage(const QByteArray& startupId);
};
