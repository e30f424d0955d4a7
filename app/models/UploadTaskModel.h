#pragma once

#include "UploadTask.h"

#include <QString>

#include <memory>

// An upload task as the upload engine and the upload list see it.
class UploadTaskModel {
public:
    enum Status : qint32 { Idle = 0, Uploading = 1, Waiting = 2, Failed = 3 };

    explicit UploadTaskModel(std::shared_ptr<UploadTask> task);
    ~UploadTaskModel();

    std::shared_ptr<UploadTask> task() const { return task_; }
    void setTask(std::shared_ptr<UploadTask> task) { task_ = std::move(task); }
    qint32 status() const { return status_; }
    void setStatus(qint32 v) { status_ = v; }
    double uploadProgress() const { return uploadProgress_; }
    void setUploadProgress(double v) { uploadProgress_ = v; }
    // Why the task failed, in the words the user is shown; empty unless it failed.
    QString failureText() const { return failureText_; }
    void setFailureText(const QString& text) { failureText_ = text; }

private:
    std::shared_ptr<UploadTask> task_;
    qint32 status_ = Idle;
    double uploadProgress_ = 0;
    QString failureText_;
};
