#pragma once

#include "FakeResponse.h"
#include "MultipartStreamParser.h"
#include "RecordedRequest.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

class FakeWebServer;

// One client connection of the fake: reads requests (keep-alive), records them and answers from
// the server's script.
class FakeHttpConnection : public QObject {
    Q_OBJECT
public:
    FakeHttpConnection(QTcpSocket* socket, FakeWebServer* server, QObject* parent);

private:
    enum class State { Head, Body, Answering, Closing };

    void readIncoming();
    void process();
    bool readHead();
    void readBody();
    void pauseReading();
    void finishRequest();
    void answer();
    void writeHead();
    void writeAnswer(bool whole);
    void startTrickle();
    void startStream();
    void streamWritten(qint64 bytes);
    void streamMore();
    // The answer is out: the connection reads the next request.
    void finishAnswer();
    void drop();
    // Closes as a server that answered before the body closes: its own side first, then it reads
    // and throws away what still comes until the client closes too.
    void closeInStages();
    void stopSending();
    void closed();
    void endOpenRequest();

    static RecordedRequest parseHead(const QByteArray& head);
    static void decodeJson(RecordedRequest& request);

    QTcpSocket* socket_;
    FakeWebServer* server_;
    QByteArray buffer_;
    State state_ = State::Head;
    RecordedRequest request_;
    int index_ = -1;
    bool open_ = false;
    FakeResponse response_;
    qint64 remaining_ = 0;
    qsizetype trickled_ = 0;
    qint64 streamed_ = 0;
    bool streaming_ = false;
    bool paused_ = false;
    bool pausedOnce_ = false;
    QByteArray smallBody_;
    std::unique_ptr<MultipartStreamParser> multipart_;
};
