/*
 * Describes the app's main storyboard in code: the scene identifiers, the push segue identifiers,
 * and install(), which registers them on the shared Storyboard. install() gives each scene not yet
 * known a SceneShell named after its identifier and makes ViewController the initial scene. It
 * then registers the push segues and the custom log-out segue, whose factory builds a
 * LogoutClickedSegue. Every source and destination named by a segue is in sceneIdentifiers(), and
 * the scenes are registered before the segues that refer to them.
 */
#include "MainStoryboard.h"

#include "LogoutClickedSegue.h"
#include "SceneShell.h"

QStringList MainStoryboard::sceneIdentifiers()
{
    // Both groups are registered alike by install(); the comments only record how each scene is
    // reached.
    return {
        // Created by code through their identifier.
        QStringLiteral("RecordScreenViewController"),
        QStringLiteral("RecordScreenGuideViewController"),
        QStringLiteral("WorksLibraryViewController"),
        QStringLiteral("EditVideoViewController"),
        QStringLiteral("VideoWorksViewController"),
        QStringLiteral("PhotoWorksViewController"),
        QStringLiteral("UploadManagerViewController"),
        QStringLiteral("LoginViewController"),
        QStringLiteral("UserInfoViewController"),
        QStringLiteral("PictureUploadGuideViewController"),
        QStringLiteral("UploadNetworkAlertViewController"),
        // The home screen (initial scene), the settings screen and the destinations of segues.
        QStringLiteral("ViewController"),
        QStringLiteral("MoreViewController"),
        QStringLiteral("RegisterViewController"),
        QStringLiteral("HelpViewController"),
        QStringLiteral("PictureCollectionViewController"),
        QStringLiteral("EidtPictureViewController"),
        QStringLiteral("FillingPictrueInfoViewController"),
        QStringLiteral("RotateVideoViewController"),
        QStringLiteral("FillingVideInfoViewController"),
    };
}

QStringList MainStoryboard::segueIdentifiers()
{
    // Lists the push segues only; kLogoutSegue is registered separately in install().
    return {QStringLiteral("LoginSegueId"),         QStringLiteral("RegisterSegueId"),
            QStringLiteral("ForgotPasswodSegueId"), QStringLiteral("ServiceAgreementSegueId"),
            QStringLiteral("PersonalSpaceSegueId"), QStringLiteral("HelpTutorialsSegueId"),
            QStringLiteral("FeedBackSegueId"),      QStringLiteral("PictureBrowerSegueId"),
            QStringLiteral("ShowAndEditPictureSugueId"), QStringLiteral("FillingPictureInfoSugueId"),
            QStringLiteral("RotateVideoSegueId"),   QStringLiteral("FillingVideoInfoSegueId"),
            QStringLiteral("NetworkAlertSegueId")};
}

void MainStoryboard::install()
{
    Storyboard& board = storyboard();
    // A scene registered before install() runs keeps its own factory; only unknown identifiers get
    // a SceneShell, and running install() again adds no second shell.
    for (const QString& identifier : sceneIdentifiers())
        if (!board.hasScene(identifier))
            board.registerScene(identifier, [identifier] { return makeViewController<SceneShell>(identifier); });
    board.setInitialScene(QStringLiteral("ViewController"), true);

    // Captures board by reference and is used only while install() runs.
    auto push = [&board](const QString& id, const QStringList& sources, const QString& destination) {
        board.registerSegue(id, sources, destination, SegueKind::Push);
    };
    push(QStringLiteral("LoginSegueId"), {QStringLiteral("ViewController")}, QStringLiteral("LoginViewController"));
    push(QStringLiteral("RegisterSegueId"), {QStringLiteral("LoginViewController")}, QStringLiteral("RegisterViewController"));
    // Five segues lead to HelpViewController, from four different source scenes.
    push(QStringLiteral("ForgotPasswodSegueId"), {QStringLiteral("LoginViewController")}, QStringLiteral("HelpViewController"));
    push(QStringLiteral("ServiceAgreementSegueId"), {QStringLiteral("RegisterViewController")}, QStringLiteral("HelpViewController"));
    push(QStringLiteral("PersonalSpaceSegueId"), {QStringLiteral("UserInfoViewController")}, QStringLiteral("HelpViewController"));
    push(QStringLiteral("HelpTutorialsSegueId"), {QStringLiteral("MoreViewController")}, QStringLiteral("HelpViewController"));
    push(QStringLiteral("FeedBackSegueId"), {QStringLiteral("MoreViewController")}, QStringLiteral("HelpViewController"));
    push(QStringLiteral("PictureBrowerSegueId"), {QStringLiteral("WorksLibraryViewController")},
         QStringLiteral("PictureCollectionViewController"));
    push(QStringLiteral("ShowAndEditPictureSugueId"), {QStringLiteral("PictureCollectionViewController")},
         QStringLiteral("EidtPictureViewController"));
    push(QStringLiteral("FillingPictureInfoSugueId"), {QStringLiteral("PictureCollectionViewController")},
         QStringLiteral("FillingPictrueInfoViewController"));
    push(QStringLiteral("RotateVideoSegueId"), {QStringLiteral("EditVideoViewController")},
         QStringLiteral("RotateVideoViewController"));
    push(QStringLiteral("FillingVideoInfoSegueId"), {QStringLiteral("EditVideoViewController")},
         QStringLiteral("FillingVideInfoViewController"));
    // The only push segue with several sources: any of these three screens can show the network
    // alert.
    push(QStringLiteral("NetworkAlertSegueId"),
         {QStringLiteral("FillingVideInfoViewController"), QStringLiteral("FillingPictrueInfoViewController"),
          QStringLiteral("UploadManagerViewController")},
         QStringLiteral("UploadNetworkAlertViewController"));
    // A custom segue gets a factory that receives the identifier, source and destination and
    // returns the LogoutClickedSegue that asks for confirmation and carries out the log-out.
    board.registerSegue(kLogoutSegue, {QStringLiteral("UserInfoViewController")}, QStringLiteral("LoginViewController"),
                        SegueKind::Custom,
                        [](const QString& id, ViewController* source, ViewControllerPtr destination) {
                            return std::make_unique<LogoutClickedSegue>(id, source, std::move(destination));
                        });
}
