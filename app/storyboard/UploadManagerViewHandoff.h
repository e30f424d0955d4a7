#pragma once

// What the publishing screens ask of the works library after they queued an upload: open the
// upload list the next time it is shown. The works library implements it.
class UploadManagerViewHandoff {
public:
    virtual ~UploadManagerViewHandoff() = default;
    virtual void setShowUploadManagerView(bool show) = 0;
};
