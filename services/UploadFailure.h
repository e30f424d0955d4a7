#pragma once

#include <QString>

// Why an upload task failed. The upload list's owner is told the short text of the kind; the
// detail of a failure (libcurl's text, the address, the status) goes to the log only. The kind is
// kept with the stored task by its name, so that a row read back at the next start says the same.
class UploadFailure {
public:
    enum Kind {
        None,
        Cancelled,
        Connection,        // no connection, or it broke before an answer's status, or within a success
        ProxyAuthentication, // the proxy asked for credentials (407) it was not given
        Proxy,             // the proxy could not be reached, used, or reach the server
        Certificate,       // the server's certificate was not trusted
        TimedOut,          // nothing moved for the inactivity time-out, or the answer was overdue
        ServerAnswer,      // an error status (a 5xx above all), a redirect, an answer too large
        UnreadableAnswer,  // a success status whose answer carries no code
        Refused,           // the upload service answered with a code other than success
        Unanswered,        // the package went out whole in an earlier run and no answer came
        UnreadablePackage, // the package could not be read (missing, or it shrank while sent)
        Registration,      // the registration with the mobile-game site failed
        MissingAlbum,      // the photo service refused a picture: its album is gone (code -1)
        // Statuses by which the server says it did not take the request at all:
        TooLarge,          // 413
        TooManyRequests,   // 429
        Redirected,        // 307 and 308 that were not followed to an answer
        NotTaken,          // the others (see UploadTransfer::isRefusingStatus)
    };

    // What went wrong, in the user's words; the row of a failed task says more (UploadResendRule).
    static QString text(Kind kind);
    // The server answered that it did not take the package: nothing of it is stored there.
    static bool isRefusal(Kind kind);
    // The request ended before it reached the server (at the proxy, or at the server's
    // certificate): nothing of the package is stored there either.
    static bool endedBeforeServer(Kind kind);
    // The kind of a status that says the request was not taken.
    static Kind forRefusingStatus(int status);

    // The kind as it is stored, and back; None for an empty or unknown name.
    static QString name(Kind kind);
    static Kind fromName(const QString& name);
};
