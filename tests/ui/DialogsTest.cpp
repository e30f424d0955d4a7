/*
 * Exercises the app's dialogs inside a shown MainWindow. It covers alerts whose buttons carry
 * handlers and share one appearance, and the word limit GlobalFunction puts on an alert's text
 * field during input-method composition. It also covers action sheets and whether their panel
 * hides what lies under it, how alert buttons are drawn in each state, and a progress HUD fed from
 * a worker thread. The fixture sets animation speed 0.0 before the window is built. On teardown it
 * clears the input-language override and drains the main queue. Tests that change
 * AlertView::appearance() copy it first and put it back.
 */
#include "ActionSheet.h"
#include "AlertView.h"
#include "Animation.h"
#include "Button.h"
#include "MainWindow.h"
#include "ProgressHUD.h"
#include "GlobalFunction.h"
#include "HomeViewController.h"
#include "PaintingWarnings.h"
#include "RenderedScreen.h"
#include "TextField.h"
#include "UiTestSupport.h"
#include "TestHelpers.h"

#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

struct DialogFixture : ::testing::Test {
    // Declared before the window, so the speed is in force while the window is built and, since
    // members are destroyed in reverse order, outlives it.
    ScopedAnimationSpeed instant{0.0};
    MainWindow window;
    DialogFixture() { window.show(); }
    ~DialogFixture() override
    {
        // TextLimitTest cases set this override; clearing it keeps a language from leaking into
        // later tests, and draining lets queued dismissals run while the window still exists.
        TextField::setPrimaryInputLanguageOverride({});
        runUntilMainQueueIdle();
    }
};

// commit is text made final, preedit is the composition still open; an empty preedit closes the
// composition.
void compose(TextField* field, const QString& commit, const QString& preedit)
{
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QCoreApplication::sendEvent(field, &event);
}

using AlertTest = DialogFixture;

// The cancel slot holds the confirming title, so it is index 0 and the next added button is index
// 1. tapButton still finds a disabled button, so the first tap returns true while the handler
// stays silent; the alert goes only once the queue drains.
TEST_F(AlertTest, ConfirmingButtonInTheCancelSlotRunsItsHandler)
{
    QStringList ran;
    auto* alert = new AlertView(QStringLiteral("删除目录"));
    alert->setCancelButtonTitle(QStringLiteral("确定"), [&] { ran << "ok"; });
    alert->addButtonWithTitle(QStringLiteral("取消"));
    alert->show();
    ASSERT_EQ(topAlert(), alert);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("取消"));
    EXPECT_EQ(alert->parentWidget(), &window);
    EXPECT_GT(alert->buttonAtIndex(0)->x(), alert->buttonAtIndex(1)->x()) << "the prominent button stands right";

    alert->setButtonEnabled(0, false);
    EXPECT_TRUE(tapButton(QStringLiteral("确定")));
    EXPECT_TRUE(ran.isEmpty()) << "a disabled button does nothing";
    alert->setButtonEnabled(0, true);
    EXPECT_TRUE(tapButton(QStringLiteral("确定")));
    EXPECT_EQ(ran, QStringList{"ok"});
    runUntilMainQueueIdle();
    EXPECT_EQ(topAlert(), nullptr);
}

// Different cache keys show that the two slots take different appearance fields rather than one
// shared image.
TEST_F(AlertTest, AppearanceAppliesToEveryDialog)
{
    AlertAppearance saved = AlertView::appearance();
    AlertView::appearance().cancelButtonBackgroundImage = QStringLiteral("custom-button-normal");
    AlertView::appearance().buttonBackgroundImage = QStringLiteral("custom-cancel-normal");
    auto* alert = new AlertView(QStringLiteral("t"));
    alert->setCancelButtonTitle(QStringLiteral("是"));
    alert->addButtonWithTitle(QStringLiteral("否"));
    EXPECT_FALSE(alert->buttonAtIndex(0)->backgroundImage(Button::Normal).isNull());
    EXPECT_FALSE(alert->buttonAtIndex(1)->backgroundImage(Button::Normal).isNull());
    EXPECT_NE(alert->buttonAtIndex(0)->backgroundImage(Button::Normal).cacheKey(),
              alert->buttonAtIndex(1)->backgroundImage(Button::Normal).cacheKey());
    // Restored so later dialogs get the default look; the alert was never shown, so a plain delete
    // disposes of it.
    AlertView::appearance() = saved;
    delete alert;
}

// committedBefore plain characters are set first, then seven are composed; partialCommit is made
// final while remainingPreedit stays open.
struct LimitCase {
    const char* language;
    int committedBefore;
    const char* partialCommit;
    const char* remainingPreedit;
    int lengthAfterPartialCommit; // text() after the partial commit with composition still open
};

class TextLimitTest : public DialogFixture, public ::testing::WithParamInterface<LimitCase> {};

// Traced with a limit of 20: 18 committed plus 7 composing give 25 with nothing cut; committing
// "一二三" makes 21, which Chinese input keeps while "四五" is open and other input cuts to 20;
// committing "四五" closes the composition and both end at 20.
TEST_P(TextLimitTest, ComposedTextIsCutOnlyWhenCommitted)
{
    const LimitCase c = GetParam();
    TextField::setPrimaryInputLanguageOverride(QString::fromLatin1(c.language));
    auto* alert = new AlertView(QStringLiteral("新建目录"));
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->setCancelButtonTitle(QStringLiteral("确定"));
    alert->addButtonWithTitle(QStringLiteral("取消"));
    TextField* field = alert->textField();
    ASSERT_NE(field, nullptr);
    field->setTag(20);
    GlobalFunction::sharedGlobalFunction().observeTextFiledWordLimit(field);
    alert->show();

    field->setText(QString(c.committedBefore, QChar(u'字')));
    compose(field, {}, QStringLiteral("一二三四五六七"));
    EXPECT_EQ(field->text().size() + field->markedText().size(), c.committedBefore + 7) << "nothing cut while composing";

    compose(field, QString::fromUtf8(c.partialCommit), QString::fromUtf8(c.remainingPreedit));
    EXPECT_EQ(field->text().size(), c.lengthAfterPartialCommit);

    compose(field, QString::fromUtf8(c.remainingPreedit), {});
    EXPECT_EQ(field->text().size(), 20);
    EXPECT_FALSE(field->hasMarkedText());
    alert->dismiss();
}

INSTANTIATE_TEST_SUITE_P(Languages, TextLimitTest,
                         ::testing::Values(
                             // Chinese input waits for the whole composition to end.
                             LimitCase{"zh-Hans", 18, "一二三", "四五", 21},
                             // Other input cuts as soon as committed text is too long.
                             LimitCase{"en", 18, "一二三", "四五", 20}));

// The 26 letters are cut at the tag of 18. With a tag of 3, "ab" plus an emoji is four UTF-16
// units; cutting at 3 would split the surrogate pair, so the whole emoji goes. Once the observer
// is removed, no limit applies.
TEST_F(TextLimitTest, TypedTextIsHeldToTheTagWithoutSplittingSurrogates)
{
    TextField field;
    field.setTag(18);
    GlobalFunction::sharedGlobalFunction().observeTextFiledWordLimit(&field);
    QTest::keyClicks(&field, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(field.text(), QStringLiteral("abcdefghijklmnopqr"));

    field.setTag(3);
    field.setText(QStringLiteral("ab") + QString::fromUcs4(U"😀"));
    EXPECT_EQ(field.text(), QStringLiteral("ab"));

    GlobalFunction::sharedGlobalFunction().removeTextFiledWordLimitObserver(&field);
    field.setText(QStringLiteral("abcdef"));
    EXPECT_EQ(field.text(), QStringLiteral("abcdef"));
}

using ActionSheetTest = DialogFixture;

// Two buttons take indexes 0 and 1, so cancel lands at 2; a tap runs only its own handler.
TEST_F(ActionSheetTest, ButtonsRunTheirHandlersAndTheSheetGoesAway)
{
    QStringList ran;
    auto* sheet = new ActionSheet(QStringLiteral("视频已保存"));
    sheet->setStyle(ActionSheet::Style::BlackTranslucent);
    sheet->addButtonWithTitle(QStringLiteral("剪辑发布"), [&] { ran << "edit"; });
    sheet->addButtonWithTitle(QStringLiteral("作品列表"), [&] { ran << "works"; });
    EXPECT_EQ(sheet->setCancelButtonWithTitle(QStringLiteral("取消")), 2);
    sheet->showInView(&window);
    ASSERT_EQ(topActionSheet(), sheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("视频已保存"));
    EXPECT_TRUE(tapButton(QStringLiteral("作品列表")));
    EXPECT_EQ(ran, QStringList{"works"});
    runUntilMainQueueIdle();
    EXPECT_EQ(topActionSheet(), nullptr);
}

// Nothing under the sheet's panel shows through it, whatever its style.
TEST_F(ActionSheetTest, ThePanelHidesWhatLiesUnderIt)
{
    // This widget covers the window and paints its palette colour, so changing the colour changes
    // everything the sheet leaves visible.
    auto* under = new QWidget(&window);
    under->setGeometry(window.rect());
    under->setAutoFillBackground(true);
    under->show();
    for (ActionSheet::Style style : {ActionSheet::Style::BlackTranslucent, ActionSheet::Style::Default}) {
        auto* sheet = new ActionSheet(QStringLiteral("视频已保存"));
        sheet->setStyle(style);
        sheet->addButtonWithTitle(QStringLiteral("剪辑发布"));
        sheet->setCancelButtonWithTitle(QStringLiteral("取消"));
        sheet->showInView(&window);
        runUntilMainQueueIdle();
        std::vector<QImage> shots;
        for (const QColor& colour : {QColor(255, 140, 0), QColor(Qt::black)}) {
            QPalette palette = under->palette();
            palette.setColor(QPalette::Window, colour);
            under->setPalette(palette);
            shots.push_back(window.grab().toImage());
        }
        // panelFrame is in logical pixels and the grab in device pixels, hence the scale; every
        // third pixel each way is compared, and any that follows the colour change means the panel
        // lets the widget through.
        const QRect panel = sheet->panelFrame();
        const qreal scale = shots[0].devicePixelRatio();
        int differing = 0;
        for (int y = panel.top(); y <= panel.bottom(); y += 3)
            for (int x = panel.left(); x <= panel.right(); x += 3)
                if (shots[0].pixel(int(x * scale), int(y * scale)) != shots[1].pixel(int(x * scale), int(y * scale)))
                    ++differing;
        EXPECT_EQ(differing, 0) << "style " << int(style);
        sheet->dismiss();
        runUntilMainQueueIdle();
    }
}

struct ButtonDrawCase {
    int index; // 0: the confirming button in the cancel slot, 1: "取消"
    bool enabled;
    double alpha = 1.0; // below 1: half-way through the dialog's fade
};

class DialogButtonDrawingTest : public DialogFixture, public ::testing::WithParamInterface<ButtonDrawCase> {};

// A name dialog in the application's look, its button in the given state: the pixels inside the
// button's rectangle must not be the panel behind it, and drawing must not upset Qt's painter.
TEST_P(DialogButtonDrawingTest, ButtonIsDrawnInItsState)
{
    // Button 0 starts disabled and typing "ab" may change it, so the case's state is set after
    // typing. The button's rectangle is rendered with and without the button, and over 30% of its
    // pixels must differ. PaintingWarnings gathers painter messages, which must stay empty.
    const ButtonDrawCase c = GetParam();
    const AlertAppearance saved = AlertView::appearance();
    HomeViewController::applyCustomAlertAppearance();
    PaintingWarnings warnings;
    auto* alert = new AlertView(QStringLiteral("新建目录"));
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->setCancelButtonTitle(QStringLiteral("确定"));
    alert->addButtonWithTitle(QStringLiteral("取消"));
    alert->setButtonEnabled(0, false);
    alert->show();
    runUntilMainQueueIdle();
    QTest::keyClicks(alert->textField(), QStringLiteral("ab"));
    alert->setButtonEnabled(c.index, c.enabled);
    Animation::setAlpha(alert, c.alpha);
    runUntilMainQueueIdle();

    Button* button = alert->buttonAtIndex(c.index);
    const QRect rect = RenderedScreen::rectInWindow(button);
    const RenderedScreen shown(&window);
    button->hide();
    const RenderedScreen background(&window);
    button->show();

    EXPECT_GT(shown.differingShare(background, rect), 0.3) << "button " << c.index << (c.enabled ? " enabled" : " disabled");
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(QLatin1Char('\n')).toStdString();
    alert->dismiss();
    runUntilMainQueueIdle();
    AlertView::appearance() = saved;
}

// Each button enabled and disabled at full opacity, plus two at half opacity.
INSTANTIATE_TEST_SUITE_P(States, DialogButtonDrawingTest,
                         ::testing::Values(ButtonDrawCase{0, true}, ButtonDrawCase{0, false}, ButtonDrawCase{1, true},
                                           ButtonDrawCase{1, false}, ButtonDrawCase{0, true, 0.5},
                                           ButtonDrawCase{1, false, 0.5}));

using HudTest = DialogFixture;

// After the join and a queue drain the last value, 1.0, must be reached and the label shown once.
// hideHUDForView returns true when it removed a HUD and false when none is left.
TEST_F(HudTest, ProgressFromAnotherThreadAndShowWhileExecuting)
{
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(&window, true);
    hud->setMode(ProgressHUD::Mode::Determinate);
    hud->setLabelText(QStringLiteral("正在保存, 请勿退出"));
    std::thread worker([hud] {
        for (int i = 1; i <= 100; ++i)
            hud->setProgress(i / 100.0f);
    });
    worker.join();
    runUntilMainQueueIdle();
    EXPECT_FLOAT_EQ(hud->progress(), 1.0f);
    EXPECT_EQ(hudTexts(&window), QStringList{QStringLiteral("正在保存, 请勿退出")});
    EXPECT_TRUE(ProgressHUD::hideHUDForView(&window, false));
    runUntilMainQueueIdle();
    EXPECT_TRUE(huds(&window).isEmpty());
    EXPECT_FALSE(ProgressHUD::hideHUDForView(&window, false));

    // Atomic so the write in the block and the read below are well defined whichever thread runs
    // the block.
    std::atomic<bool> worked{false};
    auto* busy = new ProgressHUD(&window);
    busy->setRemoveFromSuperViewOnHide(true);
    busy->showWhileExecuting([&] { worked = true; }, false);
    // The HUD removes itself from the window once hidden; after none is left, the flag shows the
    // block ran.
    ASSERT_TRUE(testing_support::waitUntil([&] { return huds(&window).isEmpty(); }));
    EXPECT_TRUE(worked);
}

} // namespace
