#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QLocalServer;
class QLocalSocket;

// One running application per home folder. The first start holds a lock on "Vantelor.lock" in the
// home for as long as it runs (the kernel lets go of it when the process ends, however it ends)
// and answers later starts on a local socket; a later start finds the lock taken, asks the first
// to bring its window forward and leaves without touching the home.
//
// Where the first start can write into its lock, the socket has a name in Linux's abstract
// namespace, which needs no folder: it draws the name at random, listens on it, and only then
// writes it into the lock, so nobody can take it first, whatever the temporary and runtime folders
// are. Where it cannot (a read-only home), the socket lies in the user's private runtime folder
// (see privateFolder()), named after the home, where nobody else can make anything; a home where
// no lock file can be opened at all is locked there too. A later start tries the name in the lock
// first (one left by an earlier run is refused at once), then the private socket.
//
// Both ends check that the other runs as the same user, so that another user's process can
// neither answer for the application nor make it come forward; its attempts are logged once per
// burst.
// Main thread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString lockFileName = QStringLiteral("Vantelor.lock");
    // Refusals closer together than this are one burst, logged once.
    static constexpr std::chrono::seconds refusalBurstGap{10};

    explicit SingleInstance(QString home, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the home's lock; false when another process holds it. A home where no lock file can
    // be opened at all, nor one in the private runtime folder, is run unguarded (true,
    // isLocked() false).
    bool tryLock();
    bool isLocked() const { return lockFd_ >= 0; }

    // First start: answers later starts, calling bringForward (when set) for each.
    bool listen();
    void setBringForward(std::function<void()> bringForward);
    // The name listen() chose (an abstract name, or the private socket's path); empty before.
    QString serverName() const { return serverName_; }

    // Later start: asks the running application to bring its window forward; true once it has.
    bool askToBringForward(std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

    // The name the application running on the home wrote into its lock; empty when there is none
    // (yet).
    static QString publishedName(const QString& home);
    // The user's runtime folder ($XDG_RUNTIME_DIR, or else /run/user/<uid>) when it is a folder of
    // this user's that nobody else can write into, as the session makes it; empty when there is
    // none.
    static QString privateFolder();
    // The socket a home whose lock cannot be written listens on, in the private runtime folder;
    // empty when there is no such folder.
    static QString privateSocketPath(const QString& home);

private:
    bool listenOn(const QString& name);
    bool publish(const QString& name);
    void answer(QLocalSocket* socket);
    void refuse(QLocalSocket* socket);

    QString home_;
    int lockFd_ = -1;
    bool lockWritable_ = false;
    QLocalServer* server_ = nullptr;
    QString serverName_;
    std::function<void()> bringForward_;
    QTimer refusalBurst_;
    int refusedInBurst_ = 0;
};
