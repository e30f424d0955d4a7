#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalServer;
class QLocalSocket;

// One running application per home folder. The first start holds a lock on "Vantelor.lock" in the
// home for as long as it runs (the kernel lets go of it when the process ends, however it ends)
// and answers later starts on a local socket; a later start finds the lock taken, asks the first
// to bring its window forward and leaves without touching the home.
//
// The socket has a name in Linux's abstract namespace, which needs no folder: the first start
// draws it at random, listens on it, and only then writes it into the lock, so nobody can take it
// first, whatever the temporary and runtime folders are. Both ends check that the other runs as
// the same user, so that another user's process can neither answer for the application nor make
// it come forward. A home whose lock cannot be written uses a name made from the user and the
// home instead.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QString lockFileName = QStringLiteral("Vantelor.lock");

    explicit SingleInstance(QString home, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the home's lock; false when another process holds it. A home where no lock file can
    // be opened at all is run unguarded (true, isLocked() false).
    bool tryLock();
    bool isLocked() const { return lockFd_ >= 0; }

    // First start: answers later starts, calling bringForward (when set) for each.
    bool listen();
    void setBringForward(std::function<void()> bringForward);
    // The name listen() chose; empty before.
    QString serverName() const { return serverName_; }

    // Later start: asks the running application to bring its window forward; true once it has.
    bool askToBringForward(std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

    // The name the application running on the home wrote into its lock; empty when there is none
    // (yet).
    static QString publishedName(const QString& home);
    // The name of a home whose lock cannot be written.
    static QString fallbackName(const QString& home);

private:
    bool listenOn(const QString& name);
    bool publish(const QString& name);
    void answer(QLocalSocket* socket);

    QString home_;
    int lockFd_ = -1;
    bool lockWritable_ = false;
    QLocalServer* server_ = nullptr;
    QString serverName_;
    std::function<void()> bringForward_;
};
