#include "SingleInstance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QtDebug>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

const QByteArray kRequest = "bring-forward\n";
const QByteArray kAnswer = "brought-forward\n";
constexpr int kNameAttempts = 3;

QByteArray lockPath(const QString& home)
{
    return QFile::encodeName(QDir(home).filePath(SingleInstance::lockFileName));
}

// "vantelor-" and 32 hexadecimal digits from the system's random source.
QString randomName()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QStringLiteral("vantelor-") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

bool isRandomName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^vantelor-[0-9a-f]{32}$"));
    return pattern.match(name).hasMatch();
}

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

// What the lock holds: its holder's process id, then the name it listens on.
QByteArray lockText(const QString& name)
{
    QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
    if (!name.isEmpty())
        text += name.toLatin1() + '\n';
    return text;
}

bool rewrite(int fd, const QByteArray& text)
{
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size();
}

// A home's own name in the private runtime folder: "vantelor-" and 16 hexadecimal digits of the
// hash of its canonical path, followed by the suffix; empty when there is no such folder.
QString privatePath(const QString& home, const QString& suffix)
{
    const QString folder = SingleInstance::privateFolder();
    if (folder.isEmpty())
        return {};
    const QString canonical = QFileInfo(home).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QDir(home).absolutePath() : canonical).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("vantelor-%1%2").arg(QString::fromLatin1(digest), suffix));
}

// A lock for a home where no lock file can be opened, in the private runtime folder; -1 when
// there is none.
int openPrivateLock(const QString& home)
{
    const QString path = privatePath(home, QStringLiteral(".lock"));
    if (path.isEmpty())
        return -1;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        qInfo().noquote() << "single instance: no lock file can be opened in the home; locking" << path << "instead";
    return fd;
}

struct Rendezvous {
    QString name;
    bool isAbstract = false;
};

} // namespace

SingleInstance::SingleInstance(QString home, QObject* parent)
    : QObject(parent)
    , home_(std::move(home))
{
    refusalBurst_.setSingleShot(true);
    refusalBurst_.setInterval(refusalBurstGap);
    connect(&refusalBurst_, &QTimer::timeout, this, [this] {
        if (refusedInBurst_ > 1)
            qWarning() << "single instance:" << refusedInBurst_ - 1
                       << "more requests of other users' processes were not answered";
        refusedInBurst_ = 0;
    });
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

bool SingleInstance::tryLock()
{
    if (lockFd_ >= 0)
        return true;
    QDir().mkpath(home_);
    const QByteArray path = lockPath(home_);
    // Close-on-exec: a child process (a helper, a player) must not keep the home locked.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool writable = fd >= 0;
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC); // a read-only home still locks
    if (fd < 0)
        fd = openPrivateLock(home_);
    if (fd < 0) {
        // Nothing to lock with: running unguarded beats refusing to run at all.
        qWarning().noquote() << "single instance: cannot open" << QFile::decodeName(path) << "- not guarding the home";
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // For people looking at the home, and no name of an earlier run for later starts; the lock
    // itself is the flock.
    lockWritable_ = writable && rewrite(fd, lockText({}));
    if (writable && !lockWritable_)
        qWarning() << "single instance: cannot write the process id into the lock";
    lockFd_ = fd;
    return true;
}

bool SingleInstance::listen()
{
    if (!isLocked())
        return false;
    if (server_)
        return server_->isListening();
    server_ = new QLocalServer(this);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            answer(socket);
    });
    if (lockWritable_) {
        server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const QString name = randomName();
            if (listenOn(name) && publish(name))
                return true;
        }
        qWarning() << "single instance: cannot make the socket's name known in the lock; using the private runtime folder";
    }
    const QString path = privateSocketPath(home_);
    if (path.isEmpty()) {
        qWarning() << "single instance: the lock cannot name the socket and there is no private runtime folder"
                   << "- later starts cannot reach this one";
        return false;
    }
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Left by a run that was killed: nothing else listens on this home's path while its lock is held.
    QLocalServer::removeServer(path);
    if (listenOn(path))
        return true;
    qWarning().noquote() << "single instance: cannot listen on" << path << ":" << server_->errorString()
                         << "- later starts cannot reach this one";
    return false;
}

bool SingleInstance::listenOn(const QString& name)
{
    server_->close();
    if (!server_->listen(name))
        return false;
    serverName_ = name;
    return true;
}

bool SingleInstance::publish(const QString& name)
{
    if (rewrite(lockFd_, lockText(name)))
        return true;
    rewrite(lockFd_, lockText({}));
    server_->close();
    serverName_.clear();
    return false;
}

void SingleInstance::setBringForward(std::function<void()> bringForward)
{
    bringForward_ = std::move(bringForward);
}

void SingleInstance::answer(QLocalSocket* socket)
{
    if (!peerIsThisUser(socket->socketDescriptor())) {
        refuse(socket);
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto handle = [this, socket] {
        if (!socket->canReadLine())
            return;
        if (socket->readLine(64) != kRequest) {
            socket->disconnectFromServer();
            return;
        }
        qInfo() << "single instance: another start on this home; bringing the window forward";
        if (bringForward_)
            bringForward_();
        socket->write(kAnswer);
        socket->flush();
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, handle);
    handle();
}

// Another user's process may ask thousands of times a second: the first refusal of a burst is
// logged, and how many followed once it is over.
void SingleInstance::refuse(QLocalSocket* socket)
{
    if (refusedInBurst_++ == 0)
        qWarning() << "single instance: a process of another user asked; not answered (further ones until"
                   << refusalBurstGap.count() << "s pass without any are only counted)";
    refusalBurst_.start();
    socket->abort();
    socket->deleteLater();
}

bool SingleInstance::askToBringForward(std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    bool warned = false;
    // The first start may hold the lock a moment before it listens and writes the name.
    while (!deadline.hasExpired()) {
        const Rendezvous candidates[] = {{publishedName(home_), true}, {privateSocketPath(home_), false}};
        for (const Rendezvous& candidate : candidates) {
            if (candidate.name.isEmpty())
                continue;
            QLocalSocket socket;
            if (candidate.isAbstract)
                socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
            socket.connectToServer(candidate.name);
            if (!socket.waitForConnected(remaining()))
                continue;
            if (!peerIsThisUser(socket.socketDescriptor())) {
                if (!std::exchange(warned, true))
                    qWarning() << "single instance: the socket's name is held by another user's process; not believed";
                continue;
            }
            socket.write(kRequest);
            socket.flush();
            while (!socket.canReadLine() && socket.waitForReadyRead(remaining())) {
            }
            return socket.canReadLine() && socket.readLine(64) == kAnswer;
        }
        QThread::msleep(50);
    }
    return false;
}

QString SingleInstance::publishedName(const QString& home)
{
    QFile lock(QFile::decodeName(lockPath(home)));
    if (!lock.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = lock.read(256).split('\n');
    // A whole second line: the holder may be writing it.
    const QString name = lines.size() > 2 ? QString::fromLatin1(lines.at(1)) : QString();
    return isRandomName(name) ? name : QString();
}

QString SingleInstance::privateFolder()
{
    const QString candidates[] = {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/%1").arg(::getuid())};
    for (const QString& folder : candidates) {
        struct stat status {};
        if (QDir::isAbsolutePath(folder) && ::lstat(QFile::encodeName(folder).constData(), &status) == 0
            && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
            return folder;
    }
    return {};
}

QString SingleInstance::privateSocketPath(const QString& home)
{
    return privatePath(home, QStringLiteral(".socket"));
}
