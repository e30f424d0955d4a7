/*
 * Tests the settings screen and the feedback screen. The fixture registers the account scenes.
 * shows compares a button's normal image with a named image, so each switch's state is read from
 * which of its two buttons carries the highlighted image. Tests cover the two switches being
 * written to the store at once and read back both by a second connection and by a new screen. They
 * also cover the version row's update check with its timed HUD, help and feedback links built from
 * an environment variable, and the feedback view's placeholder and background images.
 */
#include "AccountScreenFixture.h"

#include "AccountScreens.h"
#include "AppBundle.h"
#include "FeedbackViewController.h"
#include "HelpViewController.h"
#include "MoreViewController.h"
#include "StoryboardSegue.h"
#include "UiImage.h"

#include <QLabel>

using namespace std::chrono_literals;
using namespace ui_testing;
using testing_support::waitUntil;

namespace {

class SettingsScreen : public AccountScreenTest {
protected:
    void SetUp() override
    {
        AccountScreenTest::SetUp();
        AccountScreens::registerScenes();
    }

    static bool shows(Button* button, const char* image)
    {
        // QPixmap has no equality operator, so both sides are converted to QImage and compared by
        // pixels.
        return button->image(Button::Normal).toImage() == UiImage::named(image).toImage();
    }
};

TEST_F(SettingsScreen, SwitchesAreStoredAtOnceAndShownAsStoredNextTime)
{
    auto screen = pushed<MoreViewController>("MoreViewController");
    // Defaults: sound effects off and Wi-Fi-only upload on; the highlighted image marks the active
    // side of each switch.
    EXPECT_FALSE(screen->soundEffectSetting());
    EXPECT_TRUE(screen->uploadViaWiFiSetting());
    EXPECT_TRUE(shows(screen->uploadViaWIFIOnButton(), "switch_open_highlight.png"));
    EXPECT_TRUE(shows(screen->uploadViaWIFIOffButton(), "switch_close.png"));
    EXPECT_TRUE(shows(screen->soundEffectOnButton(), "switch_open.png"));
    EXPECT_TRUE(shows(screen->soundEffectOffButton(), "switch_close_highlight.png"));

    screen->uploadViaWIFIOffButton()->click();
    screen->soundEffectOnButton()->click();
    EXPECT_TRUE(shows(screen->uploadViaWIFIOffButton(), "switch_close_highlight.png"));
    EXPECT_TRUE(shows(screen->soundEffectOnButton(), "switch_open_highlight.png"));

    // Another connection to the same file sees the values.
    Store other(store->filePath());
    ASSERT_TRUE(other.open());
    // findFirst returns an optional record, and each setting is itself optional, so an unset value
    // is distinct from false.
    const std::optional<AppConfigSetting> stored = AppConfigSetting::findFirst(other);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->uploadViaWiFiSetting(), std::optional<bool>(false));
    EXPECT_EQ(stored->soundEffectSetting(), std::optional<bool>(true));

    // A second screen reads the stored values, so the highlight has moved to the other button of
    // each pair.
    auto again = pushed<MoreViewController>("MoreViewController");
    EXPECT_FALSE(again->uploadViaWiFiSetting());
    EXPECT_TRUE(again->soundEffectSetting());
    EXPECT_TRUE(shows(again->uploadViaWIFIOnButton(), "switch_open.png"));
    EXPECT_TRUE(shows(again->soundEffectOffButton(), "switch_close.png"));
}

TEST_F(SettingsScreen, VersionRowChecksForAnUpdate)
{
    // The manual scheduler holds back the timed hiding of the result HUD until the clock is
    // advanced.
    ScopedManualScheduler clock;
    auto screen = pushed<MoreViewController>("MoreViewController");
    EXPECT_EQ(screen->versionLabel()->text(), AppBundle::shortVersion() + "(" + AppBundle::version() + ")");

    screen->appVersionAction();
    EXPECT_TRUE(hudTexts().contains("正在检查版本"));
    // The check answers on its own within 2 s, and its result replaces the progress HUD.
    ASSERT_TRUE(waitUntil([] { return hudTexts().contains("当前已是最新版本"); }, 2s));
    EXPECT_FALSE(hudTexts().contains("正在检查版本"));
    // Still shown at 1.4 s and gone by 1.6 s, so the result HUD hides somewhere between those
    // marks.
    clock.advanceSeconds(1.4);
    EXPECT_TRUE(hudTexts().contains("当前已是最新版本"));
    clock.advanceSeconds(0.2);
    runUntilMainQueueIdle();
    EXPECT_FALSE(hudTexts().contains("当前已是最新版本"));
}

TEST_F(SettingsScreen, HelpAndFeedbackLinksOpenTheForum)
{
    // The forum base comes from this variable, and each link's path is appended to it.
    qputenv("VANTELOR_FORUM_URL", "http://forum.example");
    auto screen = pushed<MoreViewController>("MoreViewController");
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"HelpTutorialsSegueId", "帮助教程", "http://forum.example/thread-2956252-1-1.html"},
        {"FeedBackSegueId", "问题反馈", "http://forum.example/forum-388-1.html"},
    };
    for (const auto& [id, title, url] : cases) {
        auto page = makeViewController<HelpViewController>();
        StoryboardSegue segue(id, screen.get(), page);
        screen->prepareForSegue(segue, {});
        EXPECT_EQ(page->titleText(), title);
        EXPECT_EQ(page->url(), url);
    }
    qunsetenv("VANTELOR_FORUM_URL");
    // Without the variable, a built-in http address is used.
    EXPECT_TRUE(MoreViewController::forumAddress().startsWith("http://"));
}

TEST_F(SettingsScreen, FeedbackPlaceholderComesAndGoes)
{
    auto screen = pushed<FeedbackViewController>("FeedbackViewController");
    const QString placeholder = screen->placeholder();
    ASSERT_FALSE(placeholder.isEmpty());
    // While no text has been entered, the placeholder is shown as the view's own text.
    EXPECT_EQ(screen->contentTextView()->toPlainText(), placeholder);

    // Beginning to edit clears the placeholder, switches the text colour to black and highlights
    // the background.
    screen->textViewDidBeginEditing();
    EXPECT_TRUE(screen->contentTextView()->toPlainText().isEmpty());
    EXPECT_TRUE(screen->contentTextView()->styleSheet().contains(QColor(Qt::black).name()));
    EXPECT_EQ(screen->textViewBackgroundImageView()->image().toImage(), UiImage::named("textView_highlight.png").toImage());
    // Ending with empty text puts the placeholder back and restores the plain background.
    screen->textViewDidEndEditing();
    EXPECT_EQ(screen->contentTextView()->toPlainText(), placeholder);
    EXPECT_EQ(screen->textViewBackgroundImageView()->image().toImage(), UiImage::named("textView.png").toImage());

    screen->textViewDidBeginEditing();
    screen->contentTextView()->setPlainText("很好用");
    screen->textViewDidEndEditing();
    // Real text is kept when editing ends.
    EXPECT_EQ(screen->contentTextView()->toPlainText(), "很好用");

    // The text field has its own pair of background images, swapped the same way.
    screen->textFieldDidBeginEditing();
    EXPECT_EQ(screen->textFieldBackgroundImageView()->image().toImage(), UiImage::named("textFiled_highlight.png").toImage());
    screen->textFieldDidEndEditing();
    EXPECT_EQ(screen->textFieldBackgroundImageView()->image().toImage(), UiImage::named("textFiled.png").toImage());
}

} // namespace
