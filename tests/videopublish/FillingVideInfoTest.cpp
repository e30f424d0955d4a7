/*
 * Exercises the form where a video's publish details are filled in: first its static text and
 * file-name rules, then the whole form pushed on the navigation stack against a fake server that
 * answers the category list, the enroll request and the hot-games list. SetUp writes a real
 * 3-second MP4 with an orientation sidecar, and pushForm builds the form with a trimmed asset and
 * waits until the category list has arrived before any test acts. Tests then drive actions and
 * read back banners, the navigation stack, the upload engine's queue and the VideoInfo store.
 * chooseOtherCategory and waitForSubmit bundle the steps most submit tests share, and TearDown
 * drops the form before the base fixture's own teardown.
 */
#include "PublishFixture.h"

#include "Animation.h"
#include "Button.h"
#include "ErrorBanner.h"
#include "FillingVideInfoViewController.h"
#include "LoginHandoff.h"
#include "Mp4Fixture.h"
#include "NotificationCenter.h"
#include "ScratchMount.h"
#include "SearchGameViewController.h"
#include "TextField.h"
#include "UiFont.h"
#include "UploadNetworkAlertViewController.h"
#include "VideoInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QTextEdit>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Two groups of one subcategory each; with the game row first the parent picker shows three rows,
// so row 1 maps to group a's entry (id 71) and row 2 to group b's (id 81).
const QByteArray kCategories =
    R"({"a":{"name":"其　　他","data":[{"name":"休闲","id":"71"}]},"b":{"name":"其　　他","data":[{"name":"棋牌","id":"81"}]}})";

// A log-in screen that remembers what the form told it.
class LoginStandIn : public ViewController, public LoginHandoff {
public:
    // The scene name the sign-in test registers a factory under, so when the form asks the
    // storyboard for its log-in screen it gets this object.
    QString sceneClassName() const override { return QStringLiteral("LoginViewController"); }
    // Left empty until the form calls it; the sign-in test expects false, meaning presented rather
    // than pushed.
    void setIsPushFromPreviousController(bool pushed) override { this->pushed = pushed; }
    // Kept so the test can call it by hand after dismissing, standing in for a completed log-in.
    void setSuccessHandler(std::function<void()> handler) override { success = std::move(handler); }
    std::optional<bool> pushed;
    std::function<void()> success;
    // Set by the test's scene factory and cleared at the test's end; static because the
    // storyboard, not the test, creates the instance.
    static inline LoginStandIn* last = nullptr;
};

// Every game made here shares game id 52350 and the sync flag 1; tests expect categoryId to become
// that game id and appId the given one.
GameData siteGame(const QString& name, const QString& appId)
{
    GameData game;
    game.setGameName(name);
    game.setGameId("52350");
    game.setAppId(appId);
    game.setNeedToSync(1);
    return game;
}

} // namespace

TEST(FillingVideInfoRules, TagRuler)
{
    // Pairs of input and expected output. A word is cut to 7 UTF-16 units, at most three words are
    // kept, and a trailing space survives only below three words. Four emoji are 8 units; cutting
    // to 7 would split a surrogate pair, so the result is three emoji (6 units).
    const QList<QPair<QString, QString>> cases = {
        {"abcdefghij xyz", "abcdefg xyz"}, {"abcdefghij", "abcdefg"}, {"ab ", "ab "},
        {"a b ", "a b "},                  {"a b c", "a b c"},        {"a b c ", "a b c"},
        {"a b c d", "a b c"},              {"", ""},                  {"😀😀😀😀", "😀😀😀"},
    };
    // The input is streamed on failure so a failing row names itself.
    for (const auto& [text, ruled] : cases)
        EXPECT_EQ(FillingVideInfoViewController::tagRulerText(text), ruled) << text.toStdString();
}

// A free path comes back unchanged; a taken one gets _1 before the extension, and if that is taken
// too another _1 is appended to it, giving v_1_1 rather than v_2.
TEST(FillingVideInfoRules, RenameForPathInsertsUnderscoreOnes)
{
    const QDir folder(testing_support::freshFolder("rename"));
    const QString path = folder.filePath("v.mp4");
    EXPECT_EQ(FillingVideInfoViewController::renameForPath(path), path);
    // An empty file is enough to mark the name as taken.
    QFile(path).open(QIODevice::WriteOnly);
    EXPECT_EQ(FillingVideInfoViewController::renameForPath(path), folder.filePath("v_1.mp4"));
    QFile(folder.filePath("v_1.mp4")).open(QIODevice::WriteOnly);
    EXPECT_EQ(FillingVideInfoViewController::renameForPath(path), folder.filePath("v_1_1.mp4"));
}

class FillingVideInfoTest : public PublishFixture {
protected:
    void SetUp() override
    {
        PublishFixture::SetUp();
        server.answer("GET /api/mobile.php?action=gameNav", FakeResponse::json(kCategories));
        // Code 0 with aid 501, sid 601 and an upload URL pointing back at the fake server; the
        // Wi-Fi test finds all three in the queued task.
        server.answer("GET /api/mobile.php?action=enroll",
                      FakeResponse::json(R"({"code":0,"aid":501,"sid":"601","url":")" + server.baseUrl().toUtf8() +
                                         R"(/upload/"})"));
        // A successful but empty hot-games answer, so the game picker opens without rows.
        server.answer("/?q=durnix/api/all_games/2", FakeResponse::json(R"({"code":1,"hot_games":[]})"));
        // Its file name is the key VideoInfo records are saved and found under in several tests.
        videoPath = folder.filePath("Documents/我的视频/20140305_090702.mp4");
        Mp4Fixture::Recipe recipe;
        // A real clip with audio, so export and packaging run for real in the submit tests.
        recipe.size = QSize(64, 48);
        recipe.durationSeconds = 3.0;
        recipe.audio = true;
        ASSERT_TRUE(Mp4Fixture::write(videoPath, recipe));
        QFile xml(videoPath + ".xml");
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        // The sidecar lies at the video path plus .xml and spans the clip's whole 3000 ms.
        xml.write(R"(<?xml version="1.0" encoding="UTF-8"?><orientation start="0" end="3000" normal="80"/>)");
    }

    void TearDown() override
    {
        // The form is released before the base fixture tears down the navigation and server it
        // uses.
        form.reset();
        PublishFixture::TearDown();
    }

    void pushForm()
    {
        // Built from the storyboard scene, whereas GamePickerTest makes its form with
        // makeViewController.
        form = MainStoryboard::storyboard().instantiate<FillingVideInfoViewController>(
            QStringLiteral("FillingVideInfoViewController"));
        ASSERT_TRUE(form);
        form->setVideoPath(videoPath);
        MediaComposition asset;
        asset.sourcePath = videoPath;
        // The asset covers 1.0 s to 3.0 s. The Wi-Fi test expects totalTime "2", the asset's
        // duration, not stop minus start (2.9 - 0.5 = 2.4).
        asset.sourceStart = 1.0; // the trim screen keeps whole seconds
        asset.duration = 2.0;
        form->setInputAsset(asset);
        form->setStartTime(0.5);
        form->setStopTime(2.9);
        navigation->pushViewController(form, false);
        // Waits for the gameNav answer; this is the only /api/mobile.php request before a submit,
        // which later tests count as 1.
        ASSERT_TRUE(testing_support::waitUntil([this] { return !form->parentCategoryDataArray().isEmpty(); }));
    }

    void chooseOtherCategory()
    {
        // Opening the picker and choosing row 1 sets category 71 and fades the picker out, as the
        // picker test shows.
        form->categoryButtonAction();
        form->parentCategoryPicker()->selectRowAtIndex(1);
    }

    // Waits until the form has queued its task or shown the prompt.
    bool waitForSubmit()
    {
        // Done when a task is queued or something has replaced the form on top (the network
        // prompt, or the pop back to the library); 30 s because export and zipping run for real.
        return testing_support::waitUntil(
            [this] { return !engine->taskModelArray().isEmpty() || stack().last() != "FillingVideInfoViewController"; },
            30s);
    }

    QString videoPath;
    std::shared_ptr<FillingVideInfoViewController> form;
};

// Each refused submit adds a banner, so the second message is read at index 1, not 0.
TEST_F(FillingVideInfoTest, ChecksRefuseInOrderAndDisableSubmitUntilTheTitleChanges)
{
    pushForm();
    form->distributeToTolvoAction();
    EXPECT_EQ(ui_testing::bannerTexts(form.get()).value(0), "标题不能为空");
    EXPECT_FALSE(form->submitButton()->isEnabled());

    // Nineteen characters are typed; the field keeps 18.
    form->titleTextField()->setText(QString(19, QChar('x')));
    EXPECT_EQ(form->titleTextField()->text().size(), 18); // the field never holds more than 18
    EXPECT_TRUE(form->submitButton()->isEnabled());
    form->distributeToTolvoAction();
    EXPECT_EQ(ui_testing::bannerTexts(form.get()).value(1), "分类不能为空");
    EXPECT_FALSE(form->submitButton()->isEnabled());

    // Confirming another row keeps the button off; picker row 1 turns it on.
    form->categoryButtonAction();
    // Confirming without moving the wheel does not count as a choice.
    form->categoryPickerConfirmButtonAction();
    EXPECT_FALSE(form->submitButton()->isEnabled());
    form->categoryButtonAction();
    form->parentCategoryPicker()->selectRowAtIndex(1);
    EXPECT_TRUE(form->submitButton()->isEnabled());
    // Neither refused submit sent an enroll request.
    EXPECT_TRUE(server.requestsTo("/api/mobile.php").size() == 1); // the category list only
}

// The longest title shows whole, from its first character, once the user has left the field.
TEST_F(FillingVideInfoTest, AnEighteenCharacterTitleShowsWholeAfterLeavingTheField)
{
    pushForm();
    TextField* title = form->titleTextField();
    const QString text = QStringLiteral("我的第一段游戏视频从头到尾都很精彩啊");
    ASSERT_EQ(text.size(), 18);
    // Focus comes in first so the typing below happens as in an edit session.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(title, &in);
    title->insert(text);
    ASSERT_EQ(title->text(), text);
    // After typing, the cursor sits at the end; leaving the field must move it back to 0 so the
    // start shows.
    ASSERT_EQ(title->cursorPosition(), 18);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(title, &out);
    EXPECT_EQ(title->cursorPosition(), 0) << "the start shows";
    const QMargins margins = title->textMargins();
    // Room is the contents width minus the text margins and 2 px on each side; all 18 characters
    // must fit in it.
    const int room = title->contentsRect().width() - margins.left() - margins.right() - 2 * 2; // QLineEdit's own margin
    EXPECT_LE(title->fontMetrics().horizontalAdvance(text), room);
}

TEST_F(FillingVideInfoTest, WithTheEmojiKeyboardEachTitleChangeDropsTwoUnits)
{
    pushForm();
    // With the input language forced to emoji, each title change drops its last two UTF-16 units:
    // "标题😀" becomes "标题" and a lone "😀" becomes empty.
    TextField::setPrimaryInputLanguageOverride("emoji");
    form->titleTextField()->setText("标题😀");
    EXPECT_EQ(form->titleTextField()->text(), "标题");
    form->titleTextField()->setText("😀");
    EXPECT_EQ(form->titleTextField()->text(), "");
    form->titleTextField()->setText("x");
    EXPECT_EQ(form->titleTextField()->text(), "x"); // shorter than two units: left alone
    // Reset so later tests type normally.
    TextField::setPrimaryInputLanguageOverride(QString());
}

TEST_F(FillingVideInfoTest, TheIntroductionPlaceholderCountsAsEmptyAndComesBackWhenLeftEmpty)
{
    pushForm();
    QTextEdit* intro = form->introTextView();
    const QString placeholder = form->introducePlaceholder();
    ASSERT_FALSE(placeholder.isEmpty());
    // Focus in clears the placeholder; focus out with nothing typed puts it back. The Wi-Fi test
    // checks that it is sent as an empty adwords value.
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(intro, &in);
    EXPECT_EQ(intro->toPlainText(), "");
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(intro, &out);
    EXPECT_EQ(intro->toPlainText(), placeholder);
}

TEST_F(FillingVideInfoTest, PickerRowOneSetsTheOtherCategoryAndClearsTheSyncFlag)
{
    // The form loads this record by the video's file name, so its sync flag of 1 shows before any
    // choice.
    VideoInfo info;
    info.setVideoName("20140305_090702.mp4");
    info.setNeedToSync(1);
    ASSERT_TRUE(info.save(*store));
    pushForm();
    EXPECT_EQ(form->needToSync(), 1);
    // The game row plus one row for each of the two groups.
    EXPECT_EQ(form->parentCategoryPicker()->numberOfRows(), 3);

    chooseOtherCategory();
    EXPECT_EQ(form->categoryTextField()->text(), "其　　他>休闲");
    EXPECT_EQ(form->categoryId(), "71");
    EXPECT_EQ(form->categoryName(), "休闲");
    EXPECT_EQ(form->needToSync(), 0);
    // A row choice fades the picker out fully.
    EXPECT_EQ(Animation::alphaOf(form->categoryPickerView()), 0.0);

    // Cancelling keeps the chosen category.
    form->categoryButtonAction();
    EXPECT_EQ(Animation::alphaOf(form->categoryPickerView()), 1.0);
    // Moving to row 2 and cancelling must leave id 71 in place.
    form->parentCategoryPicker()->selectRowAtIndex(2);
    form->categoryPickerCancelButtonAction();
    EXPECT_EQ(form->categoryId(), "71");
}

// Every category row shows its whole text inside its picker with room at either side, and the
// picker lies on the canvas.
TEST_F(FillingVideInfoTest, EveryCategoryRowFitsItsPicker)
{
    // One group whose subcategory name is longer than the default's, so the picker has two rows
    // and its widest label is the one checked below.
    server.answer("GET /api/mobile.php?action=gameNav",
                  FakeResponse::json(R"({"a":{"name":"其　　他","data":[{"name":"综合视频","id":"71"}]}})"));
    const QFont saved = QApplication::font();
    // Changes the process-wide font, so it is restored at the end for later tests.
    UiFont::installApplicationFont(); // as the application runs
    pushForm();
    form->categoryButtonAction();
    IZValueSelectorView* picker = form->parentCategoryPicker();
    ASSERT_EQ(picker->numberOfRows(), 2);
    const QRect pickerRect(picker->mapTo(form.get(), QPoint(0, 0)), picker->size());
    // The picker must lie inside the 320x568 canvas.
    EXPECT_TRUE(QRect(0, 0, 320, 568).contains(pickerRect));
    QStringList texts;
    for (QLabel* row : picker->findChildren<QLabel*>()) {
        // Labels without text are skipped; each one with text needs 8 px free at both sides.
        if (row->text().isEmpty())
            continue;
        texts << row->text();
        EXPECT_LE(row->fontMetrics().horizontalAdvance(row->text()) + 2 * 8, row->width()) << row->text().toStdString();
        EXPECT_LE(row->width(), picker->width());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("其　　他>综合视频"))) << texts.join(',').toStdString();
    QApplication::setFont(saved);
}

// The selection frame holds the widest row's whole text, and no empty frame stands beside it.
TEST_F(FillingVideInfoTest, TheSelectionFrameHoldsEveryRowAndNoEmptyFrameShows)
{
    server.answer("GET /api/mobile.php?action=gameNav",
                  FakeResponse::json(R"({"a":{"name":"其　　他","data":[{"name":"综合视频","id":"71"}]}})"));
    const QFont saved = QApplication::font();
    UiFont::installApplicationFont();
    pushForm();
    form->categoryButtonAction();
    IZValueSelectorView* picker = form->parentCategoryPicker();
    ASSERT_EQ(picker->numberOfRows(), 2);
    // Geometry in the picker's own coordinates, so it is compared against picker->rect().
    const QRect frame = picker->selectionFrame()->geometry();
    EXPECT_TRUE(picker->selectionFrame()->isVisible());
    EXPECT_TRUE(picker->rect().contains(frame));
    for (int row = 0; row < picker->numberOfRows(); ++row) {
        auto* label = qobject_cast<QLabel*>(picker->viewForRow(row));
        ASSERT_NE(label, nullptr);
        const int text = label->fontMetrics().horizontalAdvance(label->text());
        // The label is centred in the picker, as the frame is.
        EXPECT_LE(text + 2 * 4, frame.width()) << label->text().toStdString();
        EXPECT_EQ(frame.center().x(), label->geometry().center().x());
    }
    // A visible column with no rows fails, as would a frame showing on the empty sub picker.
    for (IZValueSelectorView* column : {form->parentCategoryPicker(), form->subCategoryPicker()})
        if (column->isVisible() && column->numberOfRows() == 0)
            ADD_FAILURE() << column->objectName().toStdString() << " shows a frame without rows";
    EXPECT_FALSE(form->subCategoryPicker()->selectionFrame()->isVisible());
    QApplication::setFont(saved);
}

TEST_F(FillingVideInfoTest, TheMobileGameRowOpensThePickerAndAGameComesBack)
{
    pushForm();
    form->categoryButtonAction();
    // Row 0 pushes the game picker instead of filling a category; the picker holds a pointer back
    // to this form.
    form->parentCategoryPicker()->selectRowAtIndex(0);
    ASSERT_EQ(stack().last(), "SearchGameViewController");
    auto* picker = dynamic_cast<SearchGameViewController*>(navigation->topViewController());
    ASSERT_EQ(picker->fillingVideInfoViewController(), form.get());

    // Called directly, as the picker does after a choice; the text is prefixed with the
    // mobile-game group, the id is the game's id and appId the game's app id.
    form->SelectGame(siteGame("王者", "9001"));
    EXPECT_EQ(form->categoryTextField()->text(), "手机游戏>王者");
    EXPECT_EQ(form->categoryId(), "52350");
    EXPECT_EQ(form->categoryName(), "王者");
    EXPECT_EQ(form->appId(), "9001");
    EXPECT_TRUE(form->submitButton()->isEnabled());
}

TEST_F(FillingVideInfoTest, PrefillAndBackKeepWhatTheUserTyped)
{
    // A saved record for the same file name, whose values the form must show once pushed.
    VideoInfo info;
    info.setVideoName("20140305_090702.mp4");
    info.setEditTitle("旧标题");
    info.setEditCategory("其　　他>棋牌");
    info.setEditCategoryId("81");
    info.setEditIntroduce("旧简介");
    info.setEditTag("a b");
    ASSERT_TRUE(info.save(*store));
    int edited = 0;
    QObject observer;
    // Counts the notifications the form posts when edits are saved; exactly one is expected after
    // back.
    NotificationCenter::defaultCenter().addObserver(&observer, "Video Info edited", [&](const Notification&) { ++edited; });
    pushForm();
    EXPECT_EQ(form->titleTextField()->text(), "旧标题");
    EXPECT_EQ(form->categoryId(), "81");
    EXPECT_EQ(form->categoryName(), "棋牌");
    EXPECT_EQ(form->introTextView()->toPlainText(), "旧简介");
    EXPECT_EQ(form->tagTextField()->text(), "a b");

    form->titleTextField()->setText("新标题");
    // Unlike the title, which is cut at 18, an over-long introduction is dropped whole and the old
    // text stays.
    form->introTextView()->setPlainText(QString(201, QChar('y')));
    EXPECT_EQ(form->introTextView()->toPlainText(), "旧简介"); // an over-long edit is refused
    form->back();
    // Lets the queued save and pop finish before reading the store.
    ui_testing::runUntilMainQueueIdle();
    const auto saved = VideoInfo::findByVideoName("20140305_090702.mp4", *store);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->editTitle(), "新标题");
    EXPECT_EQ(saved->editCategoryId(), "81");
    EXPECT_EQ(saved->editIntroduce(), "旧简介");
    EXPECT_EQ(edited, 1);
    // Back pops to the library at the root.
    EXPECT_EQ(stack(), QStringList({"WorksLibraryViewController"}));
}

TEST_F(FillingVideInfoTest, SubmitOnWiFiPackagesRegistersAndQueuesTheVideo)
{
    // Network state 4, the Wi-Fi case in this test's name; the mobile test uses 2.
    reportNetwork(4);
    // The upload POST is never answered, so the task stays in the queue to be inspected.
    server.answer("POST /upload/", FakeResponse::of(FakeResponse::Action::NeverAnswer));
    pushForm();
    form->titleTextField()->setText("我的视频");
    form->tagTextField()->setText("tag1 tag2");
    form->categoryButtonAction();
    form->parentCategoryPicker()->selectRowAtIndex(0);
    form->SelectGame(siteGame("王者", "9001"));
    navigation->popViewControllerAnimated(false); // the picker pops itself after a choice
    ui_testing::runUntilMainQueueIdle();
    form->distributeToTolvoAction();
    ASSERT_TRUE(waitForSubmit());

    // The export is copied into the upload temp folder under the video's own name, and a .zip of
    // it lies beside it.
    const QString workPath = files->userTempForUploadDirectory() + "/20140305_090702.mp4";
    ASSERT_EQ(engine->taskModelArray().size(), 1);
    const auto task = engine->taskModelArray().first()->task();
    EXPECT_EQ(task->filePath(), workPath);
    EXPECT_TRUE(QFile::exists(workPath + ".zip"));
    EXPECT_EQ(task->uploadOnlyWiFi(), std::optional<bool>(true)); // the Wi-Fi-only setting starts on
    EXPECT_EQ(task->videoTitle(), "我的视频");
    EXPECT_EQ(task->uploadURL(), server.baseUrl() + "/upload/");

    // The address request carried the form's values.
    const RecordedRequest enroll = server.requestsTo("/api/mobile.php").last();
    EXPECT_EQ(enroll.queryValue("action"), "enroll");
    EXPECT_EQ(enroll.member("title").toString(), "我的视频");
    EXPECT_EQ(enroll.member("tag").toString(), "tag1 tag2");

    const QJsonObject metadata = QJsonDocument::fromJson(task->metadata()).object();
    // type 10 for this publish, and totalTime 2 from the asset's 2.0 s duration.
    EXPECT_EQ(metadata.value("type"), QJsonValue(10));
    EXPECT_EQ(metadata.value("title").toString(), "我的视频");
    EXPECT_EQ(metadata.value("game").toString(), "王者");
    EXPECT_EQ(metadata.value("gameId").toString(), "52350");
    EXPECT_EQ(metadata.value("totalTime").toString(), "2");
    // The size is the exported MP4's, not the zip's.
    EXPECT_EQ(metadata.value("fileSize").toString(), QString::number(QFileInfo(workPath).size()));
    EXPECT_EQ(metadata.value("aid").toString(), "501");
    EXPECT_EQ(metadata.value("sid").toString(), "601");
    EXPECT_EQ(metadata.value("adwords").toString(), ""); // the placeholder counts as empty
    // key and sign are checked against AppGlobalVar's own hash of these arguments rather than a
    // fixed string.
    EXPECT_EQ(metadata.value("key").toString(), AppGlobalVar::mixStrHashWithBid("10001", "10"));
    const QVariantMap para = task->getParaDict().value_or(QVariantMap());
    // game carries the group name while the metadata carries the game's own name; is_plavory is 1
    // here and 0 on the mobile network.
    EXPECT_EQ(para.value("game").toString(), "手机游戏");
    EXPECT_EQ(para.value("from").toString(), "2");
    EXPECT_EQ(para.value("is_plavory").toString(), "1");
    EXPECT_EQ(para.value("appid").toString(), "9001");
    EXPECT_EQ(para.value("needToSync").toString(), "1");
    EXPECT_EQ(para.value("sign").toString(), AppGlobalVar::mixStrHashWithBid("10001", "12"));

    // After queueing, the library is told to show the upload manager and the form is popped.
    EXPECT_TRUE(library->showUploadManagerView);
    EXPECT_EQ(stack(), QStringList({"WorksLibraryViewController"}));
    // The VideoInfo record is saved asynchronously, so the test waits for the title to appear.
    ASSERT_TRUE(testing_support::waitUntil([this] {
        const auto info = VideoInfo::findByVideoName("20140305_090702.mp4", *store);
        return info && info->editTitle() == "我的视频";
    }));
    EXPECT_EQ(VideoInfo::findByVideoName("20140305_090702.mp4", *store)->appid(), "9001");
}

TEST_F(FillingVideInfoTest, SubmitOnTheMobileNetworkAsksFirstWithThePackageSize)
{
    reportNetwork(2);
    // Wi-Fi-only turned off, so the mobile network leads to the size prompt.
    setWiFiOnly(false);
    // A package of an earlier publish is still waiting: the new one gets its own name.
    const QString taken = files->userTempForUploadDirectory() + "/20140305_090702.mp4";
    // An empty file under the export's name makes renameForPath pick the _1 name for the new
    // package.
    QFile(taken).open(QIODevice::WriteOnly);
    pushForm();
    form->titleTextField()->setText("标题");
    chooseOtherCategory();
    form->distributeToTolvoAction();
    ASSERT_TRUE(waitForSubmit());

    ASSERT_EQ(stack().last(), "UploadNetworkAlertViewController");
    auto* prompt = dynamic_cast<UploadNetworkAlertViewController*>(navigation->topViewController());
    const QString workPath = files->userTempForUploadDirectory() + "/20140305_090702_1.mp4";
    EXPECT_EQ(prompt->fileType(), 1);
    // The prompt shows the zip's size, which must be more than zero.
    EXPECT_EQ(prompt->uploadFileSize(), quint64(QFileInfo(workPath + ".zip").size()));
    EXPECT_GT(prompt->uploadFileSize(), 0u);
    // The earlier file is left untouched, still empty.
    EXPECT_EQ(QFileInfo(taken).size(), 0);
    // Nothing is queued until the user confirms on the prompt.
    EXPECT_TRUE(engine->taskModelArray().isEmpty());

    // The prompt's button is found by its label.
    ASSERT_TRUE(ui_testing::tapButton("立即上传", prompt));
    ui_testing::runUntilMainQueueIdle();
    ASSERT_EQ(engine->taskModelArray().size(), 1);
    EXPECT_EQ(engine->taskModelArray().first()->task()->filePath(), workPath);
    EXPECT_EQ(engine->taskModelArray().first()->task()->getParaDict()->value("is_plavory").toString(), "0");
    EXPECT_EQ(stack(), QStringList({"WorksLibraryViewController"}));
}

TEST_F(FillingVideInfoTest, ARefusedUploadAddressShowsTheCodeAndQueuesNothing)
{
    reportNetwork(4);
    // The server refuses with code 3; the banner shows it as "code : msg".
    server.answer("GET /api/mobile.php?action=enroll", FakeResponse::json(R"({"code":3,"msg":"no"})"));
    pushForm();
    form->titleTextField()->setText("标题");
    chooseOtherCategory();
    form->distributeToTolvoAction();
    ASSERT_TRUE(testing_support::waitUntil([this] { return ui_testing::bannerTexts(form.get()).contains("3 : no"); }, 30s));
    ui_testing::runUntilMainQueueIdle();
    // No progress overlay is left showing after the failure.
    EXPECT_TRUE(ui_testing::hudTexts().isEmpty());
    EXPECT_TRUE(engine->taskModelArray().isEmpty());
    EXPECT_EQ(stack().last(), "FillingVideInfoViewController");
}

TEST_F(FillingVideInfoTest, AFailedExportShowsTheErrorAndAsksForNoAddress)
{
    pushForm();
    MediaComposition gone;
    // A source that does not exist makes the export fail.
    gone.sourcePath = folder.filePath("gone.mp4");
    gone.duration = 2.0;
    form->setInputAsset(gone);
    form->titleTextField()->setText("标题");
    chooseOtherCategory();
    form->distributeToTolvoAction();
    ASSERT_TRUE(testing_support::waitUntil([this] { return !ui_testing::bannerTexts(form.get()).isEmpty(); }, 30s));
    EXPECT_EQ(ui_testing::bannerTexts(form.get()), QStringList{"视频压缩失败"});
    // Only the category request was made, so no enroll followed the failed export.
    EXPECT_EQ(server.requestsTo("/api/mobile.php").size(), 1);
    EXPECT_FALSE(QFile::exists(files->userTempForUploadDirectory() + "/20140305_090702.mp4.zip"));
}

TEST_F(FillingVideInfoTest, AnUploadFolderThatCannotBeWrittenIsToldInTheUsersWordsBesideTheIcon)
{
    struct Case {
        const char* name;
        bool full; // else read-only
        QString expected;
    };
    const Case cases[] = {{"read-only", false, "无法写入上传文件"}, {"full", true, "磁盘空间不足"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString upload = files->userTempForUploadDirectory();
        // A 64 KiB scratch disk mounted over the upload folder; where it cannot be mounted the
        // test is skipped with the reason.
        ScratchMount disk(upload, 64 * 1024);
        if (!disk.isMounted())
            GTEST_SKIP() << disk.whyNot().toStdString();
        // fillUp answers with a non-empty value on success; the other case makes the disk
        // read-only instead.
        ASSERT_TRUE(c.full ? !disk.fillUp().isEmpty() : disk.setReadOnly(true));
        reportNetwork(4);
        pushForm();
        form->titleTextField()->setText("标题");
        chooseOtherCategory();
        form->distributeToTolvoAction();
        ASSERT_TRUE(testing_support::waitUntil([this] { return !ui_testing::bannerTexts(form.get()).isEmpty(); }, 30s));
        ui_testing::runUntilMainQueueIdle();
        EXPECT_EQ(ui_testing::bannerTexts(form.get()), QStringList{c.expected});
        EXPECT_TRUE(ui_testing::hudTexts().isEmpty());
        EXPECT_TRUE(engine->taskModelArray().isEmpty());

        // The text sits whole between the banner's warning sign (its left 40 points) and the
        // same margin on the right.
        ErrorBanner* banner = form->findChild<ErrorBanner*>();
        ASSERT_TRUE(banner);
        QLabel* label = nullptr;
        // The message label is found by its text; if several match, the last one wins.
        for (QLabel* candidate : banner->findChildren<QLabel*>())
            if (candidate->text() == banner->message())
                label = candidate;
        ASSERT_TRUE(label);
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
        // 40 px kept on each side: the icon on the left and the same margin on the right.
        EXPECT_LE(textWidth, banner->width() - 2 * 40) << textWidth;

        // Reset between cases so the next case pushes a fresh form on a bare stack.
        navigation->popToRootViewControllerAnimated(false);
        form.reset();
        ui_testing::runUntilMainQueueIdle();
    }
}

TEST_F(FillingVideInfoTest, SignedOutTheLogInScreenIsShownAndASuccessContinuesWithTheVideo)
{
    // Signed out, the submit must stop at the log-in screen.
    AppGlobalVar::sharedAppGlobalVar().setIsLogin(false);
    // The factory replaces the real log-in scene and records the instance it returns.
    MainStoryboard::storyboard().registerScene(QStringLiteral("LoginViewController"), [] {
        auto login = makeViewController<LoginStandIn>();
        LoginStandIn::last = login.get();
        return login;
    });
    reportNetwork(4);
    pushForm();
    form->titleTextField()->setText("标题");
    chooseOtherCategory();
    form->distributeToTolvoAction();
    ui_testing::runUntilMainQueueIdle();
    ASSERT_TRUE(LoginStandIn::last);
    EXPECT_EQ(LoginStandIn::last->pushed, std::optional<bool>(false));
    ASSERT_TRUE(navigation->presentedViewController());
    // No enroll request went out while signed out.
    EXPECT_EQ(server.requestsTo("/api/mobile.php").size(), 1);

    AppGlobalVar::sharedAppGlobalVar().setIsLogin(true);
    // Marked signed in and dismissed before the stored handler runs, so the resumed submit goes on
    // to queue the video.
    navigation->dismissViewControllerAnimated(false);
    LoginStandIn::last->success();
    ASSERT_TRUE(waitForSubmit());
    EXPECT_EQ(engine->taskModelArray().size(), 1);
    // The scene and the static pointer are reset so other tests get the real log-in screen.
    MainStoryboard::storyboard().removeScene(QStringLiteral("LoginViewController"));
    LoginStandIn::last = nullptr;
}
