#pragma once

// Registers the picture screens of the works library in "MainStoryboard": the picture folders,
// the picture grid and the picture rotate screen. Call once at start-up, before or after
// MainStoryboard::install().
class PictureScreens {
public:
    static void registerScenes();
};
