#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalServer;
class QLocalSocket;

// One running application per home folder. The first start holds a lock on "Vantelor.lock" in the
// home for as long as it runs (the kernel lets go of it when the process ends, however it ends)
// and answers later starts on a local socket in a folder of the user's own; a later start finds the lock
// taken, asks the first to bring its window forward and leaves without touching the home.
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

    // Later start: asks the running application to bring its window forward; true once it has.
    bool askToBringForward(std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

    // The local socket of the application running on a home (one per user and home), in
    // socketFolder(); empty when there is no such folder.
    static QString serverName(const QString& home);
    // A folder where only this user can make names, whatever TMPDIR a launcher gives: the user's
    // runtime folder, else "vantelor-<uid>" made with mode 0700 in the shared temporary folder;
    // empty when neither is the user's alone (another user made it first, say).
    static QString socketFolder(const QString& runtimeDirectory = qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                const QString& sharedTemporary = QStringLiteral("/tmp"));

private:
    void answer(QLocalSocket* socket);

    QString home_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void()> bringForward_;
};
