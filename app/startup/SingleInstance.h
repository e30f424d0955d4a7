#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class ShortSocketPath;

// One running application per home folder. The first start holds a lock on "Vantelor.lock" in the
// home for as long as it runs (the kernel lets go of it when the process ends, however it ends)
// and answers later starts on a local socket; a later start finds the lock taken, asks the first
// to bring its window forward and leaves without touching the home.
//
// Where the first start can write into its lock, the socket has a name in Linux's abstract
// namespace, which needs no folder: it draws the name at random, listens on it, and only then
// writes it into the lock, so nobody can take it first, whatever the temporary and runtime folders
// are. Where it cannot (a read-only home), it listens twice: in the user's private runtime folder
// (see privateFolder()), named after the home, where nobody else can make anything, and on the
// home's own abstract name (see homeName()), which every start of this user on this home finds
// whatever its environment. A home where no lock file can be opened at all is locked by holding
// that name (the kernel lets go of it too); where another user's process holds it first, in the
// private runtime folder. A later start tries the name in the lock first (one left by an earlier
// run is refused at once), then the private socket, then the home's name.
//
// Both ends check that the other runs as the same user, so that another user's process can
// neither answer for the application nor make it come forward; its attempts are logged once per
// burst, and a later start that found only such a process says so.
// Main thread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString lockFileName = QStringLiteral("Vantelor.lock");
    // Refusals closer together than this are one burst, logged once.
    static constexpr std::chrono::seconds refusalBurstGap{10};

    // What a later start's request came to.
    struct HandOver {
        enum class Outcome {
            BroughtForward,
            // Nothing answers where the running application would listen: it may still be starting,
            // or the lock is held by a program that is not this application.
            NobodyListens,
            // A process of this user took the request and did not answer in time.
            NoAnswer,
            // Only another user's process was found, holding a name the application listens on.
            HeldByAnotherUser,
        };
        Outcome outcome = Outcome::NobodyListens;
        uid_t otherUser = 0; // whose process, for HeldByAnotherUser

        explicit operator bool() const { return outcome == Outcome::BroughtForward; }
        // Why the window could not be brought forward, for the user; empty when it was.
        QString reason() const;
    };

    explicit SingleInstance(QString home, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the home's lock; false when another process holds it. A home where nothing can be
    // locked at all (no lock file, the home's name held by another user and no private runtime
    // folder) is run unguarded (true, isLocked() false).
    bool tryLock();
    bool isLocked() const;

    // First start: answers later starts, calling bringForward (when set) for each.
    bool listen();
    void setBringForward(std::function<void()> bringForward);
    // The name a later start reaches this one by first (the abstract name written into the lock,
    // the private socket's path or the home's abstract name); empty before listen().
    QString serverName() const { return serverName_; }

    // Later start: asks the running application to bring its window forward.
    HandOver askToBringForward(std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

    // The name the application running on the home wrote into its lock; empty when there is none
    // (yet).
    static QString publishedName(const QString& home);
    // The home's own name in the abstract namespace: "vantelor-home-" and 32 hexadecimal digits of
    // the hash of this user's id and the home's canonical path.
    static QString homeName(const QString& home);
    // The user's runtime folder ($XDG_RUNTIME_DIR, or else /run/user/<uid>) when it is a folder of
    // this user's that nobody else can write into, as the session makes it; empty when there is
    // none.
    static QString privateFolder();
    // The socket a home whose lock cannot be written listens on, in the private runtime folder;
    // empty when there is no such folder.
    static QString privateSocketPath(const QString& home);

private:
    enum class Claim { Claimed, HeldByThisUser, Unavailable };

    bool lockWithoutLockFile();
    bool lockInPrivateFolder();
    Claim claimHomeName();
    bool listenOnPublishedName();
    bool listenInPrivateFolder();
    QLocalServer* newServer();
    bool publish(const QString& name);
    void reachableAt(const QString& name);
    void answer(QLocalSocket* socket);
    void refuse(QLocalSocket* socket);

    QString home_;
    int lockFd_ = -1;
    bool lockWritable_ = false;
    QLocalServer* server_ = nullptr;     // the published name or the private socket
    QLocalServer* homeServer_ = nullptr; // the home's name
    std::unique_ptr<ShortSocketPath> privateSocket_;
    QString serverName_;
    std::function<void()> bringForward_;
    QTimer refusalBurst_;
    int refusedInBurst_ = 0;
};
