#pragma once

// What the record screen asks of the works library after pushing it: show the local
// (unpublished) video list. The works library implements it.
class WorksLibraryHandoff {
public:
    virtual ~WorksLibraryHandoff() = default;
    virtual void showVideoUndistrubute() = 0;
};
