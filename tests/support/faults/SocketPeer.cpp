// A process of another user at the single-instance socket, run by a test as that user.
//
//     vantelor-socket-peer serve <name>   listens on the abstract name, prints "listening", and
//                                        answers every request as the application would
//     vantelor-socket-peer ask <name> [times]
//                                        asks the server on the abstract name to bring its window
//                                        forward (that many times, one after the other); prints
//                                        each answer it got, if any

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

int serve(const QString& name)
{
    QLocalServer server;
    server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server.listen(name)) {
        std::fprintf(stderr, "socket-peer: cannot listen on %s\n", qPrintable(name));
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->write("brought-forward\n");
            socket->flush();
        }
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int ask(const QString& name, int times)
{
    for (int i = 0; i < times; ++i) {
        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(name);
        if (!socket.waitForConnected(5000))
            return 1;
        socket.write("bring-forward\n");
        socket.flush();
        while (!socket.canReadLine() && socket.waitForReadyRead(2000)) {
        }
        std::printf("answer: %s\n", socket.readAll().trimmed().constData());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc >= 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("serve") && argc == 3)
        return serve(QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("ask") && argc <= 4)
        return ask(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::max(1, std::atoi(argv[3])) : 1);
    std::fprintf(stderr, "usage: vantelor-socket-peer serve <abstract name> | ask <abstract name> [times]\n");
    return 2;
}
