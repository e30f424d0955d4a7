#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// How the fake answers one request.
struct FakeResponse {
    enum class Action {
        Answer,        // status and body after the delay
        DropOnRequest, // close the connection as soon as the request's head has arrived
        AnswerOnHead,  // answer as soon as the request's head has arrived, then close, the body unused
        DropMidBody,   // close the connection once dropAfterBodyBytes of the request body arrived
        DropMidAnswer, // send the head and half of the body, then close
        NeverAnswer,   // read the request and keep the connection open without a word
        Trickle,       // send the head, then the body one byte every trickleIntervalMs
        Stream,        // send streamedBytes of filler as fast as the client takes them (never held whole)
    };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    int delayMs = 0;
    Action action = Action::Answer;
    qint64 dropAfterBodyBytes = 0;
    int trickleIntervalMs = 0;
    qint64 streamedBytes = 0;
    bool chunked = false;       // a streamed body goes in chunks, without a Content-Length
    qint64 pauseAfterBodyBytes = -1; // once this much of the request body arrived, reading stops...
    int pauseMs = 0;                 // ...for this long, as a slow or busy server's does
    QList<QPair<QByteArray, QByteArray>> headers; // further header lines of the answer

    static FakeResponse json(const QByteArray& body, int status = 200)
    {
        FakeResponse response;
        response.status = status;
        response.body = body;
        return response;
    }
    static FakeResponse html(const QByteArray& body, int status = 200)
    {
        FakeResponse response = json(body, status);
        response.contentType = "text/html; charset=utf-8";
        return response;
    }
    // An answer that sends its body a byte at a time, so that the connection never falls idle.
    static FakeResponse trickle(const QByteArray& body, int intervalMs)
    {
        FakeResponse response = json(body);
        response.action = Action::Trickle;
        response.trickleIntervalMs = intervalMs;
        return response;
    }
    // A long answer made as it is sent, with a Content-Length or in chunks.
    static FakeResponse stream(qint64 bytes, bool chunked)
    {
        FakeResponse response;
        response.action = Action::Stream;
        response.streamedBytes = bytes;
        response.chunked = chunked;
        return response;
    }
    // That answer from a server that stops reading the request body for a while once part of it
    // arrived: the client has to wait with the rest.
    static FakeResponse afterPause(FakeResponse response, qint64 afterBodyBytes, int pauseMs)
    {
        response.pauseAfterBodyBytes = afterBodyBytes;
        response.pauseMs = pauseMs;
        return response;
    }
    static FakeResponse redirect(const QByteArray& location, int status = 302)
    {
        FakeResponse response = html("", status);
        response.headers.append({"Location", location});
        return response;
    }
    static FakeResponse of(Action action)
    {
        FakeResponse response;
        response.action = action;
        return response;
    }
};
