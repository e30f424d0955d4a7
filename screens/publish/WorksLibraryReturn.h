#pragma once

class ViewController;

// The way back from a publishing screen to the works library: the library (found on the
// navigation stack) is told to open its upload tab and the stack pops to it (animated). Nothing
// happens, and false comes back, when the library is not on the stack.
class WorksLibraryReturn {
public:
    static bool popToUploadTab(ViewController* from);
};
