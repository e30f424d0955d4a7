/*
 * Maps two scene identifiers to their view controller classes in the shared main storyboard; each
 * identifier is the class's own name.
 */
#include "PublishPictureScreens.h"

#include "FillingPictrueInfoViewController.h"
#include "MainStoryboard.h"
#include "PictureUploadGuideViewController.h"

void PublishPictureScreens::registerScenes()
{
    Storyboard& board = MainStoryboard::storyboard();
    board.registerScene<FillingPictrueInfoViewController>(QStringLiteral("FillingPictrueInfoViewController"));
    board.registerScene<PictureUploadGuideViewController>(QStringLiteral("PictureUploadGuideViewController"));
}
