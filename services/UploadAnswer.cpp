/*
 * Parses an upload answer into its JSON object and an optional code. The lowest qint64 marks "no
 * code", so a missing or unreadable code leaves code_ empty.
 */
#include "UploadAnswer.h"

#include "ServiceBase.h"

#include <QJsonDocument>

#include <limits>

UploadAnswer UploadAnswer::read(const QByteArray& bytes)
{
    UploadAnswer answer;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return answer;
    answer.object_ = document.object();
    constexpr qint64 noCode = std::numeric_limits<qint64>::min();
    const qint64 code = ServiceBase::integerValue(answer.object_.value(QStringLiteral("code")), noCode);
    if (code != noCode)
        answer.code_ = code;
    return answer;
}
