/*
 * Registers seven screen classes with the main storyboard, each under a string key spelled exactly
 * like its class name, so that the storyboard can create any of these screens from that key.
 */
#include "AccountScreens.h"

#include "FeedbackViewController.h"
#include "HelpViewController.h"
#include "LoginViewController.h"
#include "MainStoryboard.h"
#include "MoreViewController.h"
#include "RegisterViewController.h"
#include "UploadManagerViewController.h"
#include "UserInfoViewController.h"

void AccountScreens::registerScenes()
{
    Storyboard& board = MainStoryboard::storyboard();
    board.registerScene<LoginViewController>(QStringLiteral("LoginViewController"));
    board.registerScene<RegisterViewController>(QStringLiteral("RegisterViewController"));
    board.registerScene<UserInfoViewController>(QStringLiteral("UserInfoViewController"));
    board.registerScene<UploadManagerViewController>(QStringLiteral("UploadManagerViewController"));
    board.registerScene<MoreViewController>(QStringLiteral("MoreViewController"));
    board.registerScene<HelpViewController>(QStringLiteral("HelpViewController"));
    board.registerScene<FeedbackViewController>(QStringLiteral("FeedbackViewController"));
}
