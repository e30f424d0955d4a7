#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class UploadTaskModel;

// What the upload list tells the cellular-data prompt ("UploadNetworkAlertViewController") before
// it is shown: the kind of upload (2: a failed task sent again; 3: a task of the list), the size of
// the task's file in bytes, the task, and what to run once the prompt has restarted the task.
// The prompt implements it.
class UploadNetworkAlertHandoff {
public:
    virtual ~UploadNetworkAlertHandoff() = default;
    virtual void setFileType(int fileType) = 0;
    virtual void setUploadFileSize(qint64 bytes) = 0;
    virtual void setUploadTaskModel(std::shared_ptr<UploadTaskModel> model) = 0;
    virtual void setCallBackHandler(std::function<void()> handler) = 0;
};
