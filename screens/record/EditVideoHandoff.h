#pragma once

#include <QString>

// What the record screen tells the trim screen before pushing it: the video to trim and that it
// comes from the record screen (its back button then returns there). The trim screen implements it.
class EditVideoHandoff {
public:
    virtual ~EditVideoHandoff() = default;
    virtual void setVideoFilePath(const QString& path) = 0;
    virtual void setIsPushFromRecordController(bool fromRecordScreen) = 0;
};
