// Shows the pieces of the screen layer on one canvas, for a look at them (and a screenshot under
// Xvfb): header, images, buttons, a table, a dialog with the application's dialog look, an error
// banner and a HUD text. Not part of the application.

#include "AlertView.h"
#include "Button.h"
#include "GlobalFunction.h"
#include "ImageView.h"
#include "MainWindow.h"
#include "NavigationController.h"
#include "UiFont.h"
#include "UiImage.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {

// One screen of fixed-position pieces: a background, a header, three tab buttons, two side-by-side
// buttons, a picture with a mark and a label, and two buttons near the bottom.
class GalleryScreen : public ViewController {
    Q_OBJECT
protected:
    void viewDidLoad() override
    {
        auto* background = new ImageView(this);
        background->setImageNamed(QStringLiteral("viewBackground.png"));
        background->setGeometry(rect());
        auto* header = new QWidget(this);
        header->setGeometry(0, 20, 320, 44);
        // The header gets an empty callable, so whatever it triggers with it does nothing.
        GlobalFunction::sharedGlobalFunction().serHeader(this, header, QStringLiteral("选择发布范围"), [] {});

        const QStringList tabs{"works_video_button_highlight.png", "works_photo_button.png", "works_uploadMgr_button.png"};
        // Tabs are 106 points wide from x=1, so the i-th starts at 1+106i: 1, 107 and 213, the
        // last ending at 319.
        for (int i = 0; i < tabs.size(); ++i) {
            auto* tab = new Button(this);
            tab->setGeometry(1 + i * 106, 64, 106, 44);
            tab->setImageNamed(tabs[i]);
        }
        auto* local = new Button(this);
        local->setGeometry(0, 116, 160, 36);
        local->setBackgroundImageNamed(QStringLiteral("undistribute_button_highlight.png"));
        auto* published = new Button(this);
        published->setGeometry(160, 116, 160, 36);
        published->setBackgroundImageNamed(QStringLiteral("distributed_button.png"));

        auto* picture = new ImageView(this);
        picture->setGeometry(20, 170, 60, 60);
        picture->setImageNamed(QStringLiteral("picture_default.png"));
        auto* mark = new ImageView(this);
        // The mark starts at x=60, inside the picture's 20 to 80 span, so it sits over the
        // picture's top right.
        mark->setGeometry(60, 170, 24, 24);
        mark->setImageNamed(QStringLiteral("picture_selectedStatus.png"));
        auto* label = new QLabel(QStringLiteral("我的图片(12)"), this);
        label->setGeometry(96, 185, 200, 30);
        label->setFont(UiFont::boldSystem(16));
        label->setStyleSheet(QStringLiteral("color: white;"));

        auto* user = new Button(this);
        user->setGeometry(20, 480, 44, 44);
        user->setImageNamed(QStringLiteral("user_info_login.png"));
        auto* record = new Button(this);
        record->setGeometry(128, 470, 64, 64);
        record->setImageNamed(QStringLiteral("start_record_button.png"));
    }
};

// Changes the shared AlertView appearance; main calls it before building any AlertView.
void applyDialogLook()
{
    AlertAppearance& look = AlertView::appearance();
    look.contentInsets = QMargins(18, 12, 18, 12);
    look.backgroundImage = QStringLiteral("custom-dialog-background");
    look.cancelButtonBackgroundImage = QStringLiteral("custom-button-normal");
    look.buttonBackgroundImage = QStringLiteral("custom-cancel-normal");
    look.buttonCapInsets = QMargins(8, 20, 8, 20);
    look.titleFont = UiFont::boldSystem(18);
    look.messageFont = UiFont::system(14);
    look.buttonTitleFont = UiFont::boldSystem(16);
}

} // namespace

int main(int argc, char** argv)
{
    // Called ahead of the QApplication constructor.
    MainWindow::prepareDesktopScale();
    QApplication app(argc, argv);
    UiFont::installApplicationFont();
    applyDialogLook();
    MainWindow window;
    // The gallery is wrapped in a navigation controller whose bar is hidden, so only the screen's
    // own header shows.
    auto screen = makeViewController<GalleryScreen>();
    auto navigation = makeViewController<NavigationController>(screen);
    navigation->setNavigationBarHidden(true);
    window.setRootViewController(navigation);
    window.show();

    // Captures screen by reference, which stays valid because screen lives until app.exec returns;
    // this shows the error message 1.5 s in, after the HUD and the dialog.
    QTimer::singleShot(1500, [&screen] {
        GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("邮箱不能为空"), screen.get());
    });
    // The HUD is shown at once, before the event loop runs.
    GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("登录成功"), 60.0, screen.get());
    auto* alert = new AlertView(QStringLiteral("登出帐号"));
    alert->setCancelButtonTitle(QStringLiteral("确定"));
    // One title goes to the cancel button and the other to an added button, so the dialog has two
    // buttons.
    alert->addButtonWithTitle(QStringLiteral("取消"));
    // The alert pointer is captured by value and shown 400 ms after start.
    QTimer::singleShot(400, [alert] { alert->show(); });
    return app.exec();
}

#include "UiGallery.moc"
