/*
 * Adds the video form and the cellular-data prompt to the main storyboard, each registered under a
 * name equal to its class name.
 */
#include "VideoPublishScreens.h"

#include "FillingVideInfoViewController.h"
#include "MainStoryboard.h"
#include "UploadNetworkAlertViewController.h"

void VideoPublishScreens::registerScenes()
{
    Storyboard& board = MainStoryboard::storyboard();
    board.registerScene<FillingVideInfoViewController>(QStringLiteral("FillingVideInfoViewController"));
    board.registerScene<UploadNetworkAlertViewController>(QStringLiteral("UploadNetworkAlertViewController"));
}
