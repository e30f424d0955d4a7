// A stand-alone fake of the maker's web API, photo service and mobile-game site for manual runs:
//   vantelor-webfake [--port N]
// then start the application with the three printed environment variables.
#include "FakeWebServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>

namespace {

void answerWithDefaults(FakeWebServer& server)
{
    const QByteArray base = server.baseUrl().toUtf8();
    server.answer("GET /api/mobile.php?action=login",
                  FakeResponse::json(R"({"code":0,"user":{"big":"","bid":"10001","nickname":"tester"}})"));
    server.answer("GET /api/mobile.php?action=signup", FakeResponse::json(R"({"code":0,"email":"tester@example.com"})"));
    server.answer("GET /api/mobile.php?action=verifyEmail", FakeResponse::json(R"({"code":1})"));
    server.answer("GET /api/mobile.php?action=enroll",
                  FakeResponse::json(R"({"code":0,"aid":"501","sid":"601","url":")" + base + R"(/upload/video"})"));
    server.answer("GET /api/mobile.php?action=gameNav",
                  FakeResponse::json(R"({"g1":{"name":"其　　他","data":[{"name":"其他","id":"7"}]}})"));
    server.answer("GET /bus/photo/enroll.php?metadata={\"action\":\"creatAlbum\"",
                  FakeResponse::json(R"({"code":0,"id":"2","title":"new album"})"));
    server.answer("GET /bus/photo/enroll.php",
                  FakeResponse::json(R"({"albumCount":1,"photoCount":0,"album":[{"aid":"1","title":"default"}]})"));
    server.answer("POST /bus/photo/enroll.php", FakeResponse::json(R"({"code":0,"id":"1"})"));
    server.answer("POST /upload/video/", FakeResponse::json(R"({"code":0,"id":"777"})"));
    server.answer("POST /upload/", FakeResponse::json(R"({"code":0,"id":"778"})"));
    server.answer("/?q=durnix/api/all_games/2",
                  FakeResponse::json(R"({"code":1,"hot_games":[{"id":"2807","name":"demo"}],"data":[{"id":"2807","name":"demo"}]})"));
    server.answer("/durnix/video/sync_info/from_app", FakeResponse::json(R"({"code":0})"));
    server.answer("/durnix/share_plus/share_url/generate",
                  FakeResponse::json(R"({"code":0,"share_url":")" + base + R"(/share/1"})"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portOption({"p", "port"}, "Port to listen on (default: any free port).", "port", "0");
    parser.addOption(portOption);
    parser.process(app);

    FakeWebServer server;
    if (!server.start(quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    answerWithDefaults(server);
    server.setRequestObserver([](const RecordedRequest& request) {
        QTextStream out(stdout);
        out << request.method << ' ' << request.path;
        if (request.signatureValid)
            out << (*request.signatureValid ? " (signature ok)" : " (SIGNATURE WRONG)");
        if (request.json)
            out << ' ' << QJsonDocument(*request.json).toJson(QJsonDocument::Compact);
        for (const RecordedPart& part : request.parts)
            out << "\n  part " << part.name << ' ' << part.fileName << ' ' << part.contentType << ' ' << part.size
                << " bytes md5 " << part.md5;
        out << Qt::endl;
    });
    QTextStream(stdout) << "VANTELOR_WEB_API_URL=" << server.baseUrl() << "\nVANTELOR_PHOTO_URL=" << server.baseUrl()
                        << "\nVANTELOR_GAME_SITE_URL=" << server.baseUrl() << Qt::endl;
    return app.exec();
}
