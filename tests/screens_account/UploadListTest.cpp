/*
 * Exercises the upload list screen against the fixture's engine: the size text, the notice for an
 * empty list and where it sits, what each row shows for size, network policy, state, progress and
 * failure reason, and the delete and send-again buttons. Most tests store tasks through addTask
 * and only then call showList, so the rows are built from the engine's array. The failure tests
 * keep the network reported as 1 while a task is prepared and switch it to 4 so that the engine
 * sends to the fake or untrusted server. A RecordingPrompt, registered under the cellular-data
 * prompt's scene name, captures what the list hands to that prompt.
 */
#include "UploadListFixture.h"

#include "AlertView.h"
#include "StoryboardSegue.h"
#include "UploadNetworkAlertHandoff.h"
#include "UntrustedTlsServer.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStyle>
#include <QTcpServer>

using namespace std::chrono_literals;
using namespace ui_testing;
using testing_support::waitUntil;

namespace {

// Stands in for the cellular-data prompt and keeps what the list gave it.
class RecordingPrompt : public ViewController, public UploadNetworkAlertHandoff {
public:
    // The scene name the storyboard and the list look this prompt up by, the same name the
    // fixture's TearDown removes.
    QString sceneClassName() const override { return QStringLiteral("UploadNetworkAlertViewController"); }
    void setFileType(int type) override { fileType = type; }
    void setUploadFileSize(qint64 bytes) override { fileSize = bytes; }
    void setUploadTaskModel(std::shared_ptr<UploadTaskModel> m) override { model = std::move(m); }
    void setCallBackHandler(std::function<void()> handler) override { callBack = std::move(handler); }

    // The starting values let a test see whether a setter ran: a size of -1 is never a real file
    // size, so 0 cannot be mistaken for an unset size.
    int fileType = 0;
    qint64 fileSize = -1;
    std::shared_ptr<UploadTaskModel> model;
    std::function<void()> callBack;
};

// The prompt the list opens from now on; the fixture takes its registration away.
std::shared_ptr<RecordingPrompt> registerPrompt()
{
    // One instance is made up front, so the test keeps a handle on the very object the list later
    // pushes.
    auto prompt = makeViewController<RecordingPrompt>();
    // The factory returns the captured instance every time, so any instantiation of this scene
    // yields this prompt rather than a new one.
    MainStoryboard::storyboard().registerScene("UploadNetworkAlertViewController", [prompt] { return prompt; });
    return prompt;
}

TEST(UploadListSizes, WholeKibibytesBelowOneMebibyteThenTenths)
{
    // Below 1048576 bytes the size is whole kibibytes rounded down (1023 / 1024 = 0, hence "0K";
    // 1048575 gives "1023K"); from there it is mebibytes with one decimal (1572864 / 1048576 =
    // 1.5, hence "1.5M"), with no larger unit even at 1536 MiB.
    const std::pair<quint64, QString> cases[] = {
        {0, "0K"}, {1023, "0K"}, {1048575, "1023K"}, {1048576, "1.0M"}, {1572864, "1.5M"}, {2621440, "2.5M"},
        {1048576ull * 1536 + 512, "1536.0M"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(UploadManagerViewController::fixFileSizeUnit(bytes), text) << bytes;
}

TEST_F(UploadList, AnEmptyEngineListShowsTheNotice)
{
    auto list = showList();
    EXPECT_FALSE(list->tableView()->isVisible());
    EXPECT_TRUE(list->noTaskAlert()->isVisible());
    // With nothing listed, the list has already made itself the engine's delegate, which is how
    // later progress and failure reports reach it.
    EXPECT_EQ(engine->delegate(), list.get());

    addTask("a.mp4", 10, false, UploadTaskModel::Waiting);
    // A reachability report is what makes the list look at the engine again and swap the notice
    // for the table.
    list->networkReachabilityDidChanged(1);
    EXPECT_TRUE(list->tableView()->isVisible());
    EXPECT_FALSE(list->noTaskAlert()->isVisible());
    // The list shows the engine's own array, not a copy, so the two can never disagree about order
    // or count.
    EXPECT_EQ(&list->dataArray(), &engine->taskModelArray());
}

// "当前没有上传任务" stands centred near the top, clear of the screen's left and top edges.
TEST_F(UploadList, TheNoticeStandsClearOfTheEdges)
{
    // Placed the way the works library places its tab: sized first, loaded when first shown.
    auto host = makeViewController<ViewController>();
    // The host is sized and the list hidden before either is shown, so the list lays out its
    // notice at its first showing inside an already sized parent.
    host->resize(320, 568);
    auto list = MainStoryboard::storyboard().instantiate<UploadManagerViewController>("UploadManagerViewController");
    list->setParent(host.get());
    list->setGeometry(0, 64, 320, 504);
    list->hide();
    host->show();
    list->show();
    runUntilMainQueueIdle();
    auto* notice = qobject_cast<QLabel*>(list->noTaskAlert());
    ASSERT_NE(notice, nullptr);
    // The label can be wider than its text, so the check works on the rectangle the text itself
    // takes once aligned inside the label, not on the label's geometry.
    const QSize text = notice->fontMetrics().size(0, notice->text());
    const QRect shown = QStyle::alignedRect(Qt::LeftToRight, notice->alignment(), text, notice->geometry());
    EXPECT_GE(shown.left(), 20);
    EXPECT_GE(shown.top(), 20);
    EXPECT_LE(shown.right(), list->width() - 20);
    // The text's centre must lie within 2 pixels of half the list's width, that is 160 at a width
    // of 320.
    EXPECT_NEAR(shown.center().x(), list->width() / 2, 2);
}

TEST_F(UploadList, RowsShowSizePolicyStateAndProgress)
{
    // 0.426 is shown rounded as "43%"; the cell adds the background image only to an uploading
    // row.
    addTask("uploading.mp4", 2621440, true, UploadTaskModel::Uploading)->setUploadProgress(0.426);
    addTask("waiting.mp4", 1023, false, UploadTaskModel::Waiting);
    // Although a progress of 0.5 is set, a failed row shows 0% and an empty bar, checked below.
    addTask("failed.mp4", 1048576, false, UploadTaskModel::Failed)->setUploadProgress(0.5);
    const auto timedOut = addTask("timedOut.mp4", 1048576, false, UploadTaskModel::Failed);
    timedOut->setFailureText("请求超时");
    auto list = showList();

    struct Row {
        QString describe, status, progress;
        bool red, background, reUpload;
    };
    const Row rows[] = {
        {"2.5M 只限WiFi", "上传中", "43%", false, true, false},
        {"0K 任何网络", "等待中", "0%", false, false, false},
        {"1.0M 任何网络", "上传失败", "0%", true, false, true},
        {"1.0M 任何网络", "请求超时", "0%", true, false, true},
    };
    // A red state label goes with a visible "重新上传" button, and both appear only on failed rows.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        UploadManagerCell* c = cell(*list, i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->labelDescribe()->text(), rows[i].describe);
        EXPECT_EQ(c->uploadStatusLabel()->text(), rows[i].status);
        EXPECT_EQ(c->progressLabel()->text(), rows[i].progress);
        EXPECT_EQ(c->uploadStatusLabel()->styleSheet().contains("red"), rows[i].red);
        EXPECT_EQ(!c->backgroundImageView()->image().isNull(), rows[i].background);
        EXPECT_EQ(c->reUploadButton()->isVisibleTo(c), rows[i].reUpload);
        const qint64 id = engine->taskModelArray().at(i)->task()->id().value();
        // Each button's tag is the task's stored id plus a fixed offset, 10000 for delete and
        // 20000 for send again, so one handler can tell the row and the action from the tag alone.
        EXPECT_EQ(c->deleteButton()->tag(), id + 10000);
        EXPECT_EQ(c->reUploadButton()->tag(), id + 20000);
    }
    EXPECT_EQ(cell(*list, 2)->progressView()->progress(), 0.0f) << "the bar of a failed task agrees with its 0%";
}

TEST_F(UploadList, ProgressReportsUpdateTheRowAndAFinishedSendAwaitsTheAnswer)
{
    const auto model = addTask("a.mp4", 4096, false, UploadTaskModel::Uploading);
    auto list = showList();
    // 1024 of 4096 bytes gives 25%; the report is handled through the main queue, hence the wait
    // before reading the row.
    list->uploadTaskProgress(model, 1024, 4096);
    runUntilMainQueueIdle();
    EXPECT_EQ(cell(*list, 0)->progressLabel()->text(), "25%");
    EXPECT_EQ(cell(*list, 0)->uploadStatusLabel()->text(), "上传中");
    // Once every byte is sent the row shows a full bar and 100% but does not yet call the task
    // done: it waits for the server's answer.
    list->uploadTaskProgress(model, 4096, 4096);
    runUntilMainQueueIdle();
    EXPECT_EQ(cell(*list, 0)->progressLabel()->text(), "100%");
    EXPECT_EQ(cell(*list, 0)->progressView()->progress(), 1.0f);
    EXPECT_EQ(cell(*list, 0)->uploadStatusLabel()->text(), "等待服务器确认");
}

// The engine fails a task while the list is shown: its row says why at once, and what becomes of
// the task (a package that may have arrived waits for the user, as sending it again may publish it
// twice), here in at most two lines; its bar is empty, and "重新上传" is there, without leaving the
// tab.
TEST_F(UploadList, AFailedTaskShowsWhyAtOnceWithoutLeavingTheTab)
{
    // A port the system just handed out is closed again, so the task is sent to an address where
    // nothing listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closedPort = QStringLiteral("http://127.0.0.1:%1/upload").arg(probe.serverPort());
    probe.close();
    UntrustedTlsServer untrusted;
    ASSERT_TRUE(untrusted.start());
    FakeResponse unavailableAtOnce = FakeResponse::html("<h1>503 Service Unavailable</h1>", 503);
    // AnswerOnHead makes the server answer as soon as the request's head arrives, before the body
    // is read.
    unavailableAtOnce.action = FakeResponse::Action::AnswerOnHead;
    server.answer("POST /upload/", FakeResponse::json(R"({"code":-1})"));
    server.answer("POST /gateway/", FakeResponse::html("<h1>504 Gateway Time-out</h1>", 504));
    server.answer("POST /badgateway/", FakeResponse::html("<h1>502 Bad Gateway</h1>", 502));
    server.answer("POST /unavailable/", unavailableAtOnce);
    server.answer("POST /large/", FakeResponse::html("<h1>413 Request Entity Too Large</h1>", 413));
    server.answer("POST /circle/", FakeResponse::redirect("/circle/", 307));
    // Gateway errors (502, 504) get this text because the package may already have reached the
    // server behind the gateway.
    const QString mayHaveArrived = QStringLiteral("服务器异常，可能已上传，重新上传可能重复发布");
    const struct {
        const char* name;
        QString address;
        QString text;
        // 200000 bytes unless a case sets its own; the unavailable case uses 32 << 20, that is
        // 33554432 bytes.
        qsizetype packageSize = 200000;
    } cases[] = {
        {"connectionRefused", closedPort, "网络连接异常"},
        {"refusedByTheServer", server.baseUrl() + "/upload", "服务器拒绝，下次启动重传"},
        {"gatewayTimeout", server.baseUrl() + "/gateway", mayHaveArrived},
        {"badGateway", server.baseUrl() + "/badgateway", mayHaveArrived},
        // Answered before the body, far larger than the socket buffers, was out.
        {"unavailableAtOnce", server.baseUrl() + "/unavailable", "服务器异常，下次启动重传", 32 << 20},
        {"untrustedCertificate", untrusted.baseUrl() + "/upload", "服务器证书不受信任"},
        {"tooLarge", server.baseUrl() + "/large", "文件过大，下次启动重传"},
        {"redirectedInACircle", server.baseUrl() + "/circle", "被重定向，下次启动重传"},
    };
    auto list = showList();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reported as 1 first, so that the new task cannot start before its address is set.
        network.report(1);
        testing_support::spinEventLoop(1ms);
        // A copy of the array is walked, so that cancelling leftover tasks from the previous case
        // does not disturb the loop.
        for (const auto& model : QList(engine->taskModelArray()))
            engine->cancelUploadTask(model);
        const auto model = addTask(QStringLiteral("%1.mp4").arg(c.name), 4096, false, UploadTaskModel::Waiting);
        // The package beside the video is what goes out, sized per case.
        QFile zip(model->task()->filePath() + ".zip");
        ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
        ASSERT_TRUE(zip.resize(c.packageSize));
        zip.close();
        model->task()->setUploadURL(c.address);
        list->reloadTableViewData();

        // Reporting 4 lets the engine start the waiting task.
        network.report(4);
        // A label too narrow for its reason holds the whole reason in its tooltip; otherwise the
        // reason is the text with the line breaks taken out.
        const auto whole = [](UploadManagerCell* row) {
            const QLabel* label = row->uploadStatusLabel();
            return label->toolTip().isEmpty() ? label->text().remove(QLatin1Char('\n')) : label->toolTip();
        };
        ASSERT_TRUE(waitUntil([&] {
            UploadManagerCell* row = cell(*list, 0);
            return row && model->status() == UploadTaskModel::Failed && whole(row) == c.text;
        }, 10s)) << (cell(*list, 0) ? whole(cell(*list, 0)).toStdString() : std::string());
        UploadManagerCell* row = cell(*list, 0);
        const QLabel* label = row->uploadStatusLabel();
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines)
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width()) << line.toStdString();
        EXPECT_LE(label->geometry().bottom(), row->height());
        // When the text was cut short its last character is dropped before comparing, and what
        // remains must begin the full reason.
        EXPECT_TRUE(c.text.startsWith(lines.join(QString()).chopped(label->toolTip().isEmpty() ? 0 : 1)));
        EXPECT_TRUE(label->styleSheet().contains("red"));
        EXPECT_TRUE(row->reUploadButton()->isVisibleTo(row));
        // A failed row hides its percentage and empties its bar, so no stale progress from the
        // attempt remains.
        EXPECT_FALSE(row->progressLabel()->isVisibleTo(row));
        EXPECT_EQ(row->progressView()->progress(), 0.0f);
    }
}

// While the answer to a package sent whole is awaited, the row shows a full bar and says so.
TEST_F(UploadList, ARowAwaitingTheAnswerShowsAFullBar)
{
    // The server takes the whole package and never answers, so the task stays in its
    // awaiting-the-answer state for the rest of the test.
    server.answer("POST /silent/", FakeResponse::of(FakeResponse::Action::NeverAnswer));
    auto list = showList();
    network.report(1);
    const auto model = addTask("silent.mp4", 4096, false, UploadTaskModel::Waiting);
    QFile zip(model->task()->filePath() + ".zip");
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    zip.write(QByteArray(300000, 'z'));
    zip.close();
    model->task()->setUploadURL(server.baseUrl() + "/silent");
    list->reloadTableViewData();
    network.report(4);
    ASSERT_TRUE(waitUntil([&] {
        UploadManagerCell* row = cell(*list, 0);
        return row && row->uploadStatusLabel()->text() == "等待服务器确认";
    }, 10s));
    EXPECT_EQ(cell(*list, 0)->progressView()->progress(), 1.0f);
    EXPECT_EQ(cell(*list, 0)->progressLabel()->text(), "100%");
    // The awaiting state must survive a reload, which rebuilds the rows from the tasks rather than
    // from the last progress report.
    list->reloadTableViewData();
    runUntilMainQueueIdle();
    EXPECT_EQ(cell(*list, 0)->uploadStatusLabel()->text(), "等待服务器确认") << "a reload shows the same";
    EXPECT_EQ(cell(*list, 0)->progressView()->progress(), 1.0f);
    // Cancelled so that the never-answered send does not outlive the test.
    engine->cancelUploadTask(model);
}

TEST_F(UploadList, APictureRowShowsThePicturesOwnThumbnail)
{
    // A picture task names its package by the shot's name; the list finds the thumbnail under the
    // same name in the thumbnail folder beside tempForUpload.
    const QString pictures = QDir(folder).filePath("Users/10001/我的图片/旅行");
    QDir().mkpath(pictures + "/tempForUpload");
    QDir().mkpath(pictures + "/thumbnail");
    QImage thumbnail(120, 80, QImage::Format_RGB32);
    thumbnail.fill(Qt::green);
    ASSERT_TRUE(thumbnail.save(pictures + "/thumbnail/20140102_030405_678", "JPG"));
    QFile package(pictures + "/tempForUpload/20140102_030405_678.zip");
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(QByteArray(2048, 'z'));
    package.close();
    UploadTask task;
    task.setFilePath(package.fileName());
    task.setFileType(0);
    task.setUserBID("10001");
    ASSERT_TRUE(task.saveNumbered(*store));
    engine->reloadsForReal = true;
    engine->initLocalUploadTask();

    auto list = showList();
    // 2048 bytes is exactly 2K, and a task stored without the Wi-Fi flag reads "任何网络".
    EXPECT_EQ(cell(*list, 0)->labelDescribe()->text(), "2K 任何网络");
    ASSERT_TRUE(waitUntil([&] { return !cell(*list, 0)->imageView()->image().isNull(); }, 5s));
    const QImage shown = cell(*list, 0)->imageView()->image().toImage();
    // The 120 by 80 thumbnail is shown as a 62 by 62 square; the green at its centre shows it is
    // the picture's own thumbnail, not a placeholder.
    EXPECT_EQ(shown.size(), QSize(62, 62));
    EXPECT_GT(shown.pixelColor(31, 31).green(), 200);
}

TEST_F(UploadList, DeleteAsksFirst)
{
    const auto model = addTask("a.mp4", 4096, false, UploadTaskModel::Failed);
    auto list = showList();

    // The first press is cancelled so that the second proves nothing was removed before "确定".
    cell(*list, 0)->deleteButton()->click();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), "删除上传任务");
    ASSERT_TRUE(tapButton("取消"));
    runUntilMainQueueIdle();
    EXPECT_EQ(engine->taskModelArray().size(), 1);

    cell(*list, 0)->deleteButton()->click();
    ASSERT_TRUE(tapButton("确定"));
    runUntilMainQueueIdle();
    EXPECT_TRUE(engine->taskModelArray().isEmpty());
    // Confirming removes the task from the engine, from the store and from disk, and the empty
    // list brings the notice back.
    EXPECT_TRUE(UploadTask::findAll(*store).isEmpty());
    EXPECT_FALSE(QFile::exists(model->task()->filePath()));
    EXPECT_TRUE(list->noTaskAlert()->isVisible());
}

TEST_F(UploadList, SendAgainFollowsTheNetwork)
{
    const auto model = addTask("a.mp4", 3000, false, UploadTaskModel::Failed);
    auto prompt = registerPrompt();
    auto list = showList();

    // No network: the alert, and the task stays failed.
    cell(*list, 0)->reUploadButton()->click();
    runUntilMainQueueIdle();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->message(), "目前无网络，请开启网络！");
    EXPECT_TRUE(tapButton("我知道了"));
    EXPECT_TRUE(engine->restarted.isEmpty());

    // Mobile network: the prompt, pushed on the works library's stack.
    network.report(2);
    testing_support::spinEventLoop(1ms);
    cell(*list, 0)->reUploadButton()->click();
    runUntilMainQueueIdle();
    EXPECT_EQ(navigation->topViewController(), prompt.get());
    // The prompt receives the file type, size and task from the list and a callback to run on
    // consent; nothing restarts until it is run.
    EXPECT_EQ(prompt->fileType, 2);
    EXPECT_EQ(prompt->fileSize, 3000);
    EXPECT_EQ(prompt->model, model);
    ASSERT_TRUE(prompt->callBack);
    EXPECT_TRUE(engine->restarted.isEmpty());

    // Wi-Fi: at once.
    network.report(4);
    testing_support::spinEventLoop(1ms);
    // On Wi-Fi the press restarts the task directly, with no alert or prompt.
    cell(*list, 0)->reUploadButton()->click();
    ASSERT_EQ(engine->restarted.size(), 1);
    EXPECT_EQ(engine->restarted.first(), model);
}

TEST_F(UploadList, TheNetworkPromptSegueGetsTheRowsTask)
{
    const auto model = addTask("a.mp4", 5000, false, UploadTaskModel::Waiting);
    auto list = showList();
    auto prompt = makeViewController<RecordingPrompt>();
    StoryboardSegue segue("NetworkAlertSegueId", list.get(), prompt);
    // The segue's second argument is the row, here 0, whose task the prompt receives.
    list->prepareForSegue(segue, 0);
    EXPECT_EQ(prompt->fileType, 3);
    EXPECT_EQ(prompt->fileSize, 5000);
    EXPECT_EQ(prompt->model, model);
}

} // namespace
