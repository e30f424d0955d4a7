/*
 * Registers each screen group's scenes with the main storyboard, then installs the storyboard.
 */
#include "ApplicationScenes.h"

#include "AccountScreens.h"
#include "LibraryScreens.h"
#include "MainStoryboard.h"
#include "PictureScreens.h"
#include "PublishPictureScreens.h"
#include "RecordScreens.h"
#include "VideoPublishScreens.h"

void ApplicationScenes::install()
{
    RecordScreens::registerScenes();
    LibraryScreens::registerScenes();
    PictureScreens::registerScenes();
    PublishPictureScreens::registerScenes();
    AccountScreens::registerScenes();
    VideoPublishScreens::registerScenes();
    // Comes last, after every group has registered the scenes that its segues and initial scene
    // refer to.
    MainStoryboard::install();
}
