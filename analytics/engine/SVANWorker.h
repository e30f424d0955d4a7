#pragma once

#include <QByteArray>
#include <QString>

namespace stelvix {

class TallyEngine;

// Posts one envelope to the log service (primary host, then the fallback) on the engine's send
// queue and applies the answer: counters, serial number, removal of what was sent, the imprint
// and the activation flag.
class SVANWorker {
public:
    // resent: the body is an envelope kept from an earlier send (of this or an earlier process)
    // and posted again; the records pending besides follow it at once when it is answered.
    SVANWorker(TallyEngine& engine, QByteArray body, bool resent = false);

    QByteArray body() const { return body_; }
    void setBody(const QByteArray& body) { body_ = body; }

    void main();
    void postData();
    bool postDataToServer(const QString& address);
    bool hasThriftResponse(const QByteArray& reply, qint64 usedMs);
    bool noResponse(const QString& error, qint64 usedMs);
    // "iOS/3.1.8 <display name>/<version> <model>/<os version> <MD5 of the key>", the names
    // URL-encoded: the fields are separated by spaces, and machine models carry them.
    QByteArray sdkHeader() const;

private:
    TallyEngine& engine_;
    QByteArray body_;
    bool resent_ = false;
    bool answered_ = false; // the service accepted or refused the envelope
};

} // namespace stelvix
