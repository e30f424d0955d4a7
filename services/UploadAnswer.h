#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

// An answer of the upload service, read as the web-API answers are ("0" counts as 0). A plain value
// made from the bytes alone: safe from any thread.
class UploadAnswer {
public:
    static UploadAnswer read(const QByteArray& bytes);

    // The answer's JSON object; empty when the bytes are not one.
    QJsonObject object() const { return object_; }
    // The answer's "code"; none when the answer carries no readable code, and so does not tell
    // what became of the package.
    std::optional<qint64> code() const { return code_; }

private:
    QJsonObject object_;
    std::optional<qint64> code_;
};
