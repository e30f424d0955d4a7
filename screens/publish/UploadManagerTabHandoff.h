#pragma once

// What the publishing screens ask of the works library before returning to it: open its upload
// tab when it is shown again. The works library implements it.
class UploadManagerTabHandoff {
public:
    virtual ~UploadManagerTabHandoff() = default;
    virtual void setShowUploadManagerView(bool show) = 0;
};
