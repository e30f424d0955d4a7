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
#include <unistd.h>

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
    const QByteArray path = lockPath(home_);
    // Close-on-exec: a child process (a helper, a player) must not keep the home locked.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool writable = fd >= 0;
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
    server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            answer(socket);
    });
    if (lockWritable_) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const QString name = randomName();
            if (listenOn(name) && publish(name))
                return true;
        }
        qWarning() << "single instance: cannot make the socket's name known in the lock; using one made from the home";
    }
    if (listenOn(fallbackName(home_)))
        return true;
    qWarning().noquote() << "single instance: cannot listen on" << fallbackName(home_) << ":" << server_->errorString()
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
        qWarning() << "single instance: a process of another user asked; not answered";
        socket->abort();
        socket->deleteLater();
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

bool SingleInstance::askToBringForward(std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    // The first start may hold the lock a moment before it listens and writes the name.
    while (!deadline.hasExpired()) {
        const QString published = publishedName(home_);
        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(published.isEmpty() ? fallbackName(home_) : published);
        if (socket.waitForConnected(remaining())) {
            if (peerIsThisUser(socket.socketDescriptor())) {
                socket.write(kRequest);
                socket.flush();
                while (!socket.canReadLine() && socket.waitForReadyRead(remaining())) {
                }
                return socket.canReadLine() && socket.readLine(64) == kAnswer;
            }
            qWarning() << "single instance: the socket's name is held by another user's process; not believed";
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

QString SingleInstance::fallbackName(const QString& home)
{
    const QString canonical = QFileInfo(home).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QDir(home).absolutePath() : canonical).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("vantelor-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}
