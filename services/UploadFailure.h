#pragma once

#include <QString>

// Why an upload task failed. The upload list's owner is told the short text of the kind; the
// detail of a failure (libcurl's text, the address, the status) goes to the log only.
class UploadFailure {
public:
    enum Kind {
        None,
        Cancelled,
        Connection,        // no connection, or it broke before a whole answer arrived
        TimedOut,          // nothing moved for the inactivity time-out, or the answer was overdue
        ServerAnswer,      // an error status, a redirect, an answer too large
        UnreadableAnswer,  // a success status whose answer carries no code
        Refused,           // the upload service answered with a code other than success
        Unanswered,        // the package went out whole in an earlier run and no answer came
        UnreadablePackage, // the package could not be read (missing, or it shrank while sent)
        Registration,      // the registration with the mobile-game site failed
    };

    static QString text(Kind kind);
};
