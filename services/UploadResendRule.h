#pragma once

#include "UploadFailure.h"

#include <QString>

class Store;
class UploadTask;

// What becomes of a failed upload at the next start, and what its row says, from what is stored
// with the task. A package that may have reached the server (sent whole without an answer that
// tells what became of it) is sent again only when the user asks. One the server refused plainly
// (a status saying it did not take the request, or a refusing code) is sent again by itself at the
// next starts, but not for ever: after maximumRefusedSends refusals it waits for the user too. Any
// other failure (the connection, the proxy, the server's certificate, the package) is sent again
// at the next start, as an interrupted upload is; a request that ended at the proxy or at the
// certificate never reached the server, whatever of the body had gone out. Both upload engines
// follow it.
// Main thread only: it reads and writes the task's row in the store given, which belongs to the
// thread that opened it (the engines' store, on the main thread).
class UploadResendRule {
public:
    // Refused sends, the user's own included, after which a task is sent only when the user asks:
    // every start of the application costs the user the whole package (three, for a redirect
    // followed twice), and a server that refused it three times will mostly refuse it again.
    static constexpr int maximumRefusedSends = 3;

    // The whole package went out: until an answer is read, the server may have stored it.
    static bool noteWholeBodySent(UploadTask& task, Store& store);
    // An answer told what became of the package.
    static bool noteAnswerRead(UploadTask& task, Store& store);
    // Keeps the failure with the task; a refusal also counts the send.
    static bool noteFailure(UploadTask& task, UploadFailure::Kind failure, Store& store);
    // The user asks for the task: what earlier sends left is forgotten.
    static bool noteUserRestart(UploadTask& task, Store& store);

    // A stored task listed at a start is sent without the user asking.
    static bool sendsByItself(const UploadTask& task);
    // What the row of a failed task says: the failure; for a package that may have arrived, that
    // sending it again may publish it twice; for a refusal or a server's error, whether the task will
    // be sent again by itself.
    static QString failureText(const UploadTask& task);

private:
    static bool store(UploadTask& task, Store& store);
    static bool refusedTooOften(const UploadTask& task);
};
