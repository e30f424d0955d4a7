#include "SingleInstance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtDebug>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRequest = "bring-forward\n";
const QByteArray kAnswer = "brought-forward\n";

// "vantelor-" and 16 hexadecimal digits.
constexpr int kSocketNameLength = 25;
// A local socket's whole path, with its terminating zero, fits into sockaddr_un's 108 bytes.
constexpr int kLongestSocketPath = 107;

// A real folder (not a link) of this user that nobody else may enter, short enough to hold the
// socket.
bool isPrivateFolder(const QString& path)
{
    if (QFile::encodeName(path).size() + 1 + kSocketNameLength > kLongestSocketPath)
        return false;
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

SingleInstance::SingleInstance(QString home, QObject* parent)
    : QObject(parent)
    , home_(std::move(home))
{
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
    const QByteArray path = QFile::encodeName(QDir(home_).filePath(lockFileName));
    // Close-on-exec: a child process (a helper, a player) must not keep the home locked.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC); // a read-only home still locks
    if (fd < 0) {
        // Nothing to lock with: running unguarded beats refusing to run at all.
        qWarning().noquote() << "single instance: cannot open" << QFile::decodeName(path) << "- not guarding the home";
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // For people looking at the home; the lock itself is the flock.
    if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) != pid.size())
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
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, a socket left under this name belongs to a process that is gone.
    const QString name = serverName(home_);
    if (name.isEmpty()) {
        qWarning() << "single instance: no folder of this user's own for the socket; later starts cannot reach this one";
        return false;
    }
    QLocalServer::removeServer(name);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            answer(socket);
    });
    if (!server_->listen(name)) {
        qWarning().noquote() << "single instance: cannot listen on" << name << ":" << server_->errorString();
        return false;
    }
    return true;
}

void SingleInstance::setBringForward(std::function<void()> bringForward)
{
    bringForward_ = std::move(bringForward);
}

void SingleInstance::answer(QLocalSocket* socket)
{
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

bool SingleInstance::askToBringForward(std::chrono::milliseconds timeout) const
{
    const QString name = serverName(home_);
    if (name.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeout);
    // The first start may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(kRequest);
            socket.flush();
            while (!socket.canReadLine() && socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            }
            return socket.canReadLine() && socket.readLine(64) == kAnswer;
        }
        QThread::msleep(50);
    }
    return false;
}

QString SingleInstance::serverName(const QString& home)
{
    const QString canonical = QFileInfo(home).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QDir(home).absolutePath() : canonical).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("vantelor-%1").arg(QString::fromLatin1(digest)));
}

QString SingleInstance::socketFolder(const QString& runtimeDirectory, const QString& sharedTemporary)
{
    if (isPrivateFolder(runtimeDirectory))
        return QDir(runtimeDirectory).absolutePath();
    const QString own = QDir(sharedTemporary).filePath(QStringLiteral("vantelor-%1").arg(::getuid()));
    // Made by this process or found: either way it must be ours alone.
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return isPrivateFolder(own) ? own : QString();
}
