#pragma once

#include "RecordedRequest.h"

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QCryptographicHash>

#include <memory>

// Reads a multipart/form-data body as it arrives, keeping per part its headers, size and MD5 and
// the bytes of small parts only, so that bodies of any size pass in constant memory.
class MultipartStreamParser {
public:
    static constexpr qint64 keptPartBytes = 64 * 1024;

    explicit MultipartStreamParser(const QByteArray& boundary);

    // The boundary of a Content-Type header value; empty when it is not multipart/form-data.
    static QByteArray boundaryOf(const QByteArray& contentType);

    void feed(const QByteArray& bytes);
    const QList<RecordedPart>& parts() const { return parts_; }
    bool finished() const { return state_ == State::Done; }
    bool malformed() const { return malformed_; }

private:
    enum class State { Preamble, AfterBoundary, Headers, Body, Done };

    bool step();
    void beginPart(const QByteArray& headers);
    void appendToPart(const char* data, qsizetype size);
    void endPart();

    QByteArray dashBoundary_;   // "--" boundary
    QByteArray delimiter_;      // CRLF "--" boundary
    QByteArrayMatcher delimiterMatcher_;
    QByteArray buffer_;
    State state_ = State::Preamble;
    bool malformed_ = false;
    QList<RecordedPart> parts_;
    std::unique_ptr<QCryptographicHash> hash_;
};
