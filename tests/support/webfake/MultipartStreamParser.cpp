#include "MultipartStreamParser.h"

#include <QRegularExpression>

MultipartStreamParser::MultipartStreamParser(const QByteArray& boundary)
    : dashBoundary_("--" + boundary)
    , delimiter_("\r\n--" + boundary)
    , delimiterMatcher_(delimiter_)
{
}

QByteArray MultipartStreamParser::boundaryOf(const QByteArray& contentType)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return {};
    static const QRegularExpression pattern(QStringLiteral("boundary=\"?([^\";]+)\"?"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

void MultipartStreamParser::feed(const QByteArray& bytes)
{
    buffer_.append(bytes);
    while (state_ != State::Done && !malformed_ && step()) {
    }
}

// Makes one move through the body; false when more bytes are needed.
bool MultipartStreamParser::step()
{
    switch (state_) {
    case State::Preamble: {
        const qsizetype at = buffer_.indexOf(dashBoundary_);
        if (at < 0) {
            if (buffer_.size() > dashBoundary_.size())
                buffer_.remove(0, buffer_.size() - dashBoundary_.size());
            return false;
        }
        buffer_.remove(0, at + dashBoundary_.size());
        state_ = State::AfterBoundary;
        return true;
    }
    case State::AfterBoundary:
        if (buffer_.size() < 2)
            return false;
        if (buffer_.startsWith("--")) {
            state_ = State::Done;
            buffer_.clear();
            return false;
        }
        if (!buffer_.startsWith("\r\n")) {
            malformed_ = true;
            return false;
        }
        buffer_.remove(0, 2);
        state_ = State::Headers;
        return true;
    case State::Headers: {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        beginPart(buffer_.left(end));
        buffer_.remove(0, end + 4);
        state_ = State::Body;
        return true;
    }
    case State::Body: {
        const qsizetype at = delimiterMatcher_.indexIn(buffer_);
        if (at < 0) {
            // Keep a tail that might be the start of the delimiter.
            const qsizetype safe = buffer_.size() - (delimiter_.size() - 1);
            if (safe > 0) {
                appendToPart(buffer_.constData(), safe);
                buffer_.remove(0, safe);
            }
            return false;
        }
        appendToPart(buffer_.constData(), at);
        buffer_.remove(0, at + delimiter_.size());
        endPart();
        state_ = State::AfterBoundary;
        return true;
    }
    case State::Done:
        return false;
    }
    return false;
}

void MultipartStreamParser::beginPart(const QByteArray& headers)
{
    RecordedPart part;
    part.headers = headers;
    for (const QByteArray& line : headers.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype colon = trimmed.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = trimmed.left(colon).trimmed().toLower();
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        if (name == "content-type") {
            part.contentType = value;
        } else if (name == "content-disposition") {
            static const QRegularExpression nameParam(QStringLiteral("(?:^|;)\\s*name=\"([^\"]*)\""));
            static const QRegularExpression fileParam(QStringLiteral(";\\s*filename=\"([^\"]*)\""));
            const QString disposition = QString::fromUtf8(value);
            if (const auto m = nameParam.match(disposition); m.hasMatch())
                part.name = m.captured(1);
            if (const auto m = fileParam.match(disposition); m.hasMatch())
                part.fileName = m.captured(1);
        }
    }
    parts_.append(part);
    hash_ = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
}

void MultipartStreamParser::appendToPart(const char* data, qsizetype size)
{
    RecordedPart& part = parts_.last();
    hash_->addData(QByteArrayView(data, size));
    if (part.size + size <= keptPartBytes)
        part.data.append(data, size);
    part.size += size;
}

void MultipartStreamParser::endPart()
{
    RecordedPart& part = parts_.last();
    part.md5 = hash_->result().toHex();
    if (part.size > keptPartBytes)
        part.data.clear();
}
