/*
 * Binds each picture scene name, spelled as its class name, to that controller class in the main
 * storyboard.
 */
#include "PictureScreens.h"

#include "EidtPictureViewController.h"
#include "MainStoryboard.h"
#include "PhotoWorksViewController.h"
#include "PictureCollectionViewController.h"

void PictureScreens::registerScenes()
{
    Storyboard& board = MainStoryboard::storyboard();
    board.registerScene<PhotoWorksViewController>(QStringLiteral("PhotoWorksViewController"));
    board.registerScene<PictureCollectionViewController>(QStringLiteral("PictureCollectionViewController"));
    board.registerScene<EidtPictureViewController>(QStringLiteral("EidtPictureViewController"));
}
