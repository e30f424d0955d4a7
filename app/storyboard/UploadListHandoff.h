#pragma once

// What the works library asks of the upload list when it opens on it after an upload was queued:
// read the engine's tasks again. The upload list implements it.
class UploadListHandoff {
public:
    virtual ~UploadListHandoff() = default;
    virtual void reloadTableViewData() = 0;
};
