#include "ActionSheet.h"
#include "AlertView.h"
#include "Button.h"
#include "DesktopKeys.h"
#include "MainWindow.h"
#include "NavigationController.h"
#include "TextField.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace ui_testing;

namespace {

// A pushed screen with a header back button that pops it, as the shared header has.
class Screen : public ViewController {
public:
    Button* back = nullptr;
    Button* panelCancel = nullptr;
    Button* submit = nullptr;
    TextField* field = nullptr;
    int cancelled = 0;
    int submitted = 0;

protected:
    void viewDidLoad() override
    {
        back = new Button(this);
        back->setGeometry(1, 20, 55, 44);
        back->setTitle(QStringLiteral("<"));
        DesktopKeys::setRole(back, DesktopKeys::Role::Back);
        connect(back, &Button::clicked, this, [this] { navigationController()->popViewControllerAnimated(false); });
        field = new TextField(this);
        field->setGeometry(20, 100, 280, 36);
        submit = new Button(this);
        submit->setGeometry(20, 150, 280, 40);
        submit->setTitle(QStringLiteral("登录"));
        DesktopKeys::setRole(submit, DesktopKeys::Role::Default);
        connect(submit, &Button::clicked, this, [this] { ++submitted; });
        panelCancel = new Button(this);
        panelCancel->setGeometry(0, 328, 70, 36);
        panelCancel->setTitle(QStringLiteral("取消"));
        panelCancel->hide();
        DesktopKeys::setRole(panelCancel, DesktopKeys::Role::Cancel);
        connect(panelCancel, &Button::clicked, this, [this] {
            ++cancelled;
            panelCancel->hide();
        });
    }
};

struct DesktopKeysTest : ::testing::Test {
    ScopedAnimationSpeed instant{0.0};
    ScopedManualScheduler clock;
    MainWindow window;
    std::shared_ptr<NavigationController> navigation;

    DesktopKeysTest()
    {
        navigation = makeViewController<NavigationController>(makeViewController<ViewController>());
        navigation->setNavigationBarHidden(true);
        window.setRootViewController(navigation);
        window.show();
        activate(&window);
    }
    ~DesktopKeysTest() override
    {
        for (AlertView* alert : AlertView::visibleAlerts())
            alert->dismiss();
        runUntilMainQueueIdle();
    }

    std::shared_ptr<Screen> push()
    {
        auto screen = makeViewController<Screen>();
        navigation->pushViewController(screen, false);
        runUntilMainQueueIdle();
        return screen;
    }

    int depth() const { return int(navigation->viewControllers().size()); }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { pressKey(&window, key, modifiers); }
};

struct DialogCase {
    QString confirm;        // the cancel slot's button (the application's confirming one)
    QString other;          // a further button, or empty
    QString answeredByEsc;
};

TEST_F(DesktopKeysTest, EscAnswersTheTopDialogWithItsRefusingButton)
{
    const DialogCase cases[] = {{"确定", "取消", "取消"}, {"是", "否", "否"}, {"我知道了", "", "我知道了"}};
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.confirm.toStdString());
        QString answered;
        auto* alert = new AlertView(QStringLiteral("删除目录"));
        alert->setCancelButtonTitle(c.confirm, [&answered, c] { answered = c.confirm; });
        if (!c.other.isEmpty())
            alert->addButtonWithTitle(c.other, [&answered, c] { answered = c.other; });
        alert->show();
        key(Qt::Key_Escape);
        EXPECT_EQ(answered, c.answeredByEsc);
        EXPECT_EQ(topAlert(), nullptr);
    }
}

TEST_F(DesktopKeysTest, EnterConfirmsANameDialogOnlyWhileItsButtonIsEnabled)
{
    int confirmed = 0;
    auto* alert = new AlertView(QStringLiteral("新建目录"));
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->setCancelButtonTitle(QStringLiteral("确定"), [&confirmed] { ++confirmed; });
    alert->addButtonWithTitle(QStringLiteral("取消"));
    alert->setButtonEnabled(0, false);
    alert->show();
    ASSERT_EQ(window.focusWidget(), alert->textField());

    key(Qt::Key_Return);
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(topAlert(), alert);

    alert->setButtonEnabled(0, true);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(DesktopKeysTest, EnterLeavesAConfirmationToATap)
{
    int confirmed = 0;
    auto* alert = new AlertView(QStringLiteral("删除目录"));
    alert->setCancelButtonTitle(QStringLiteral("确定"), [&confirmed] { ++confirmed; });
    alert->addButtonWithTitle(QStringLiteral("取消"));
    alert->show();
    key(Qt::Key_Return);
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(topAlert(), alert);
}

TEST_F(DesktopKeysTest, EscCancelsTheActionSheet)
{
    QString answered;
    auto* sheet = new ActionSheet();
    sheet->addButtonWithTitle(QStringLiteral("从相册导入"), [&answered] { answered = QStringLiteral("从相册导入"); });
    sheet->setCancelButtonWithTitle(QStringLiteral("取消"), [&answered] { answered = QStringLiteral("取消"); });
    sheet->showInView(&window);
    runUntilMainQueueIdle();
    key(Qt::Key_Return);
    EXPECT_TRUE(answered.isEmpty());
    key(Qt::Key_Escape);
    EXPECT_EQ(answered, "取消");
    EXPECT_EQ(topActionSheet(), nullptr);
}

TEST_F(DesktopKeysTest, EscAndAltLeftGoBackWhereABackButtonShows)
{
    push();
    push();
    ASSERT_EQ(depth(), 3);
    key(Qt::Key_Escape);
    EXPECT_EQ(depth(), 2);
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(depth(), 1);
    key(Qt::Key_Escape); // the root screen shows no back button
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(depth(), 1);
    push();
    key(Qt::Key_Left); // a plain arrow is not a way back
    EXPECT_EQ(depth(), 2);
}

TEST_F(DesktopKeysTest, AHeldKeyGoesBackOnce)
{
    push();
    push();
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&window, &first);
    QApplication::sendEvent(&window, &repeated);
    QApplication::sendEvent(&window, &repeated);
    runUntilMainQueueIdle();
    EXPECT_EQ(depth(), 2);
}

TEST_F(DesktopKeysTest, NothingUnderADialogOrACoveringScreenIsPressed)
{
    auto screen = push();
    auto* alert = new AlertView(QStringLiteral("删除目录"));
    alert->setCancelButtonTitle(QStringLiteral("确定"));
    alert->addButtonWithTitle(QStringLiteral("取消"));
    alert->show();
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(topAlert(), alert);
    key(Qt::Key_Escape); // the dialog goes, the screen stays
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(depth(), 2);

    // A presented screen without a back button of its own covers the pushed one.
    screen->presentViewController(makeViewController<ViewController>(), false);
    runUntilMainQueueIdle();
    key(Qt::Key_Escape);
    key(Qt::Key_Return);
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(screen->submitted, 0);
}

TEST_F(DesktopKeysTest, EscClosesAnOpenPanelBeforeGoingBack)
{
    auto screen = push();
    screen->panelCancel->show();
    key(Qt::Key_Escape);
    EXPECT_EQ(screen->cancelled, 1);
    EXPECT_EQ(depth(), 2);
    key(Qt::Key_Escape);
    EXPECT_EQ(screen->cancelled, 1);
    EXPECT_EQ(depth(), 1);
}

TEST_F(DesktopKeysTest, EnterPressesTheScreensDefaultButtonWhenEnabled)
{
    auto screen = push();
    screen->field->setFocus();
    screen->submit->setEnabled(false);
    key(Qt::Key_Return);
    EXPECT_EQ(screen->submitted, 0);
    screen->submit->setEnabled(true);
    key(Qt::Key_Return);
    EXPECT_EQ(screen->submitted, 1);
    // Off the canvas (a bar parked below it), a button cannot be tapped.
    screen->submit->move(20, 600);
    key(Qt::Key_Return);
    EXPECT_EQ(screen->submitted, 1);
}

} // namespace
