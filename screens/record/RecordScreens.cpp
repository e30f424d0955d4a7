/*
 * Registers three scene classes under their identifiers in the main storyboard so each can later
 * be created by that name; the home screen is registered as "ViewController".
 */
#include "RecordScreens.h"

#include "HomeViewController.h"
#include "MainStoryboard.h"
#include "RecordScreenGuideViewController.h"
#include "RecordScreenViewController.h"

void RecordScreens::registerScenes()
{
    Storyboard& board = MainStoryboard::storyboard();
    board.registerScene<HomeViewController>(QStringLiteral("ViewController"));
    board.registerScene<RecordScreenViewController>(QStringLiteral("RecordScreenViewController"));
    board.registerScene<RecordScreenGuideViewController>(QStringLiteral("RecordScreenGuideViewController"));
}
