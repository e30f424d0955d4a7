#include "SingleInstance.h"

#include "ShortSocketPath.h"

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
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace {

const QByteArray kRequest = "bring-forward\n";
const QByteArray kAnswer = "brought-forward\n";
constexpr int kNameAttempts = 3;
// How long a start waits to learn who holds the home's name.
constexpr int kHolderCheckMs = 1000;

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

// The user the process at the other end of a connected local socket runs as.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool peerIsThisUser(qintptr descriptor)
{
    return peerUser(descriptor) == ::getuid();
}

// "nobody, UID 65534", or only the number for a user without an account entry.
QString describeUser(uid_t user)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(user, &entry, buffer, sizeof(buffer), &found) == 0 && found)
        return QStringLiteral("%1，UID %2").arg(QString::fromLocal8Bit(found->pw_name)).arg(user);
    return QStringLiteral("UID %1").arg(user);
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

QByteArray canonicalHome(const QString& home)
{
    const QString canonical = QFileInfo(home).canonicalFilePath();
    return QFile::encodeName(canonical.isEmpty() ? QDir(home).absolutePath() : canonical);
}

// A home's own name in the private runtime folder: "vantelor-" and 16 hexadecimal digits of the
// hash of its canonical path, followed by the suffix; empty when there is no such folder.
QString privatePath(const QString& home, const QString& suffix)
{
    const QString folder = SingleInstance::privateFolder();
    if (folder.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(canonicalHome(home), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("vantelor-%1%2").arg(QString::fromLatin1(digest), suffix));
}

struct Rendezvous {
    QString name;
    bool isAbstract = false;
};

bool connectTo(QLocalSocket& socket, const Rendezvous& rendezvous, int timeoutMs)
{
    if (rendezvous.isAbstract) {
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(rendezvous.name);
        return socket.waitForConnected(timeoutMs);
    }
    // The folder's descriptor is needed only until the socket is connected.
    const ShortSocketPath path(rendezvous.name);
    if (path.address().isEmpty())
        return false;
    socket.connectToServer(path.address());
    return socket.waitForConnected(timeoutMs);
}

// The user of the process listening on an abstract name; none when nobody does (any more).
std::optional<uid_t> holderOf(const QString& name)
{
    QLocalSocket socket;
    if (!connectTo(socket, {name, true}, kHolderCheckMs))
        return std::nullopt;
    return peerUser(socket.socketDescriptor());
}

} // namespace

QString SingleInstance::HandOver::reason() const
{
    switch (outcome) {
    case Outcome::BroughtForward:
        return {};
    case Outcome::NobodyListens:
        return QStringLiteral("无法唤出它的窗口：主目录已被锁定，但没有程序应答（它可能还在启动，或锁被另一个程序持有）。");
    case Outcome::NoAnswer:
        return QStringLiteral("无法唤出它的窗口：它没有回应（可能正忙）。");
    case Outcome::HeldByAnotherUser:
        return QStringLiteral("无法唤出它的窗口：与它联络的名称被另一用户（%1）的进程占用，本程序不与之通信。")
            .arg(describeUser(otherUser));
    }
    return {};
}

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
    // Before the private folder's descriptor goes: the server removes its socket through it.
    if (server_)
        server_->close();
    if (homeServer_)
        homeServer_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

bool SingleInstance::tryLock()
{
    if (isLocked())
        return true;
    QDir().mkpath(home_);
    const QByteArray path = lockPath(home_);
    // Close-on-exec: a child process (a helper, a player) must not keep the home locked.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool writable = fd >= 0;
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC); // a read-only home still locks
    if (fd < 0)
        return lockWithoutLockFile();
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

bool SingleInstance::isLocked() const
{
    return lockFd_ >= 0 || (homeServer_ && homeServer_->isListening());
}

// A home where no lock file can be opened (read-only, never written into): held by its name,
// which every start of this user finds whatever its environment, else in the private runtime
// folder.
bool SingleInstance::lockWithoutLockFile()
{
    switch (claimHomeName()) {
    case Claim::Claimed:
        return true;
    case Claim::HeldByThisUser:
        return false;
    case Claim::Unavailable:
        break;
    }
    return lockInPrivateFolder();
}

bool SingleInstance::lockInPrivateFolder()
{
    const QString path = privatePath(home_, QStringLiteral(".lock"));
    const int fd = path.isEmpty()
                       ? -1
                       : ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Nothing to lock with: running unguarded beats refusing to run at all.
        qWarning().noquote() << "single instance: no lock file in" << home_
                             << "and no private runtime folder to lock in - not guarding the home";
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    qInfo().noquote() << "single instance: locking" << path << "instead";
    lockFd_ = fd;
    return true;
}

SingleInstance::Claim SingleInstance::claimHomeName()
{
    if (!homeServer_) {
        homeServer_ = newServer();
        homeServer_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    }
    const QString name = homeName(home_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (homeServer_->listen(name))
            return Claim::Claimed;
        const std::optional<uid_t> holder = holderOf(name);
        if (!holder)
            continue; // it let go of the name meanwhile
        if (*holder == ::getuid())
            return Claim::HeldByThisUser;
        qWarning().noquote() << "single instance: the home's name" << name
                             << QStringLiteral("is held by a process of another user (uid %1)").arg(*holder);
        return Claim::Unavailable;
    }
    qWarning().noquote() << "single instance: cannot listen on the home's name" << name << ":" << homeServer_->errorString();
    return Claim::Unavailable;
}

bool SingleInstance::listen()
{
    if (!isLocked())
        return false;
    if (server_)
        return !serverName_.isEmpty();
    server_ = newServer();
    if (lockWritable_ && listenOnPublishedName())
        return true;
    // Nothing in the lock: the private runtime folder, where nobody else can make a name, for
    // later starts that share it, and the home's name for any later start.
    listenInPrivateFolder();
    // Claimed already where it is the lock, and not tried again where another user holds it.
    if (homeServer_ ? homeServer_->isListening() : claimHomeName() == Claim::Claimed)
        reachableAt(homeName(home_));
    if (serverName_.isEmpty())
        qWarning() << "single instance: nowhere to listen - later starts cannot reach this one";
    return !serverName_.isEmpty();
}

bool SingleInstance::listenOnPublishedName()
{
    server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString name = randomName();
        if (server_->listen(name) && publish(name)) {
            reachableAt(name);
            return true;
        }
    }
    qWarning() << "single instance: cannot make the socket's name known in the lock;"
               << "using the private runtime folder and the home's name";
    return false;
}

bool SingleInstance::listenInPrivateFolder()
{
    const QString path = privateSocketPath(home_);
    if (path.isEmpty())
        return false;
    // Kept while the server listens: it removes its socket by this address when it closes.
    privateSocket_ = std::make_unique<ShortSocketPath>(path);
    const QString address = privateSocket_->address();
    server_->close();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!address.isEmpty()) {
        // Left by a run that was killed: nothing else listens on this home's path while its lock
        // is held.
        QLocalServer::removeServer(address);
        if (server_->listen(address)) {
            reachableAt(path);
            return true;
        }
    }
    qWarning().noquote() << "single instance: cannot listen on" << path << ":"
                         << (address.isEmpty() ? QStringLiteral("its folder cannot be opened") : server_->errorString());
    return false;
}

QLocalServer* SingleInstance::newServer()
{
    auto* server = new QLocalServer(this);
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection())
            answer(socket);
    });
    return server;
}

bool SingleInstance::publish(const QString& name)
{
    if (rewrite(lockFd_, lockText(name)))
        return true;
    rewrite(lockFd_, lockText({}));
    server_->close();
    return false;
}

void SingleInstance::reachableAt(const QString& name)
{
    if (serverName_.isEmpty())
        serverName_ = name;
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

SingleInstance::HandOver SingleInstance::askToBringForward(std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    const auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    HandOver found;
    // The first start may hold the lock a moment before it listens and writes the name.
    while (!deadline.hasExpired()) {
        const Rendezvous candidates[] = {
            {publishedName(home_), true}, {privateSocketPath(home_), false}, {homeName(home_), true}};
        for (const Rendezvous& candidate : candidates) {
            if (candidate.name.isEmpty())
                continue;
            QLocalSocket socket;
            if (!connectTo(socket, candidate, remaining()))
                continue;
            const std::optional<uid_t> peer = peerUser(socket.socketDescriptor());
            if (peer != ::getuid()) {
                if (found.outcome != HandOver::Outcome::HeldByAnotherUser)
                    qWarning().noquote() << "single instance:" << candidate.name
                                         << "is held by a process of another user; not believed";
                found = {HandOver::Outcome::HeldByAnotherUser, peer.value_or(uid_t(-1))};
                continue;
            }
            socket.write(kRequest);
            socket.flush();
            while (!socket.canReadLine() && socket.waitForReadyRead(remaining())) {
            }
            const bool answered = socket.canReadLine() && socket.readLine(64) == kAnswer;
            return {answered ? HandOver::Outcome::BroughtForward : HandOver::Outcome::NoAnswer};
        }
        QThread::msleep(50);
    }
    return found;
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

QString SingleInstance::homeName(const QString& home)
{
    const QByteArray key = QByteArray::number(qint64(::getuid())) + '\n' + canonicalHome(home);
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("vantelor-home-") + QString::fromLatin1(digest);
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
