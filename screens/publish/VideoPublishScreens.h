#pragma once

// Registers the video publishing screens with the application's storyboard: the video form and
// the cellular-data prompt. The game picker and its result list are made in code by their openers.
class VideoPublishScreens {
public:
    static void registerScenes();
};
