#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <optional>

// One part of a multipart body as the fake read it. Only small parts keep their bytes.
struct RecordedPart {
    QByteArray headers; // the part's raw header lines
    QString name;
    QString fileName;   // null when the part has no filename parameter
    QByteArray contentType;
    qint64 size = 0;
    QByteArray md5;     // lower-case hexadecimal
    QByteArray data;    // the bytes of parts up to 64 KiB
};

// One request as the fake received and decoded it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;                          // the raw request target
    QString path;                               // decoded path
    QList<QPair<QString, QString>> query;       // decoded query items, in order
    QMap<QByteArray, QByteArray> headers;       // lower-case names
    std::optional<QJsonObject> json;            // the decoded request JSON, when there is one
    std::optional<bool> signatureValid;         // for signed requests: "key" or "sign" checked
    QList<RecordedPart> parts;                  // multipart parts, in order
    qint64 bodySize = 0;                        // body bytes received
    bool complete = false;                      // the whole body arrived
    int order = 0;                              // arrival number from 0
    qint64 answerBytesSent = 0;                 // of a streamed answer: bytes the network took, head included

    QString queryValue(const QString& name) const
    {
        for (const auto& [key, value] : query)
            if (key == name)
                return value;
        return {};
    }
    QJsonValue member(const QString& name) const { return json ? json->value(name) : QJsonValue(); }
};
