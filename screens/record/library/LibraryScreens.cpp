/*
 * Registers the four library screens with the shared main storyboard. Each is registered under its
 * own class name, so look-ups by those strings, such as the instantiate call in
 * VideoWorksViewController, find them.
 */
#include "LibraryScreens.h"

#include "EditVideoViewController.h"
#include "MainStoryboard.h"
#include "RotateVideoViewController.h"
#include "VideoWorksViewController.h"
#include "WorksLibraryViewController.h"

void LibraryScreens::registerScenes()
{
    Storyboard& board = MainStoryboard::storyboard();
    board.registerScene<WorksLibraryViewController>(QStringLiteral("WorksLibraryViewController"));
    board.registerScene<VideoWorksViewController>(QStringLiteral("VideoWorksViewController"));
    board.registerScene<EditVideoViewController>(QStringLiteral("EditVideoViewController"));
    board.registerScene<RotateVideoViewController>(QStringLiteral("RotateVideoViewController"));
}
