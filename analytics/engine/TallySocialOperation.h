#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace stelvix {

class TallyHttpClient;
class TallySocialOperation;

// Receives the end of a share-log request.
class TallySocialOperationDelegate {
public:
    virtual ~TallySocialOperationDelegate() = default;
    // data is empty and error set when no answer came.
    virtual void TallyOperate_Finish(TallySocialOperation& operation, const QByteArray& data, const QString& error) = 0;
};

// One share-log request, run on a thread of the share queue: a POST with the body when there is
// one, else a GET, never answered from a cache, with a 10 s time-out.
class TallySocialOperation {
public:
    static constexpr int timeoutMs = 10000;
    static constexpr int finishedState = 3;

    TallySocialOperation(TallyHttpClient& http, const QString& url, const QByteArray& postBody, TallySocialOperationDelegate* delegate);

    void main();
    void startDoSomething();

    QString requestString() const { return requestString_; }
    QByteArray postData() const { return postData_; }
    QByteArray receivedData() const { return receivedData_; }
    int statusCode() const { return statusCode_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int state() const { return state_; }

private:
    TallyHttpClient& http_;
    QString requestString_;
    QByteArray postData_;
    QByteArray receivedData_;
    TallySocialOperationDelegate* delegate_;
    int statusCode_ = 0;
    int tag_ = 0;
    int state_ = 0;
};

} // namespace stelvix
