#pragma once

#include "ServiceBaseDelegate.h"
#include "SyncToPlavoryService.h"
#include "UploadTask.h"

#include <QObject>

#include <functional>
#include <memory>

// The registration of one uploaded video with the mobile-game site: what the stored upload task
// does when its video belongs to a site game. The stored row keeps only data; this object carries
// the row's running registration request and its completion, and lives as long as the upload
// engine holds the task.
class UploadTaskRegistration : public QObject, public ServiceBaseDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(const std::shared_ptr<UploadTask>&)>;

    explicit UploadTaskRegistration(std::shared_ptr<UploadTask> task, QObject* parent = nullptr);
    // Cancels a running registration; its completions are not called.
    ~UploadTaskRegistration() override;

    // Registers the task's video (its parameters, with the upload answer's "id") and calls succeed
    // once the site has answered, whatever its answer (a refusal is logged); failed is called
    // when the request itself failed.
    // A registration still running is cancelled first. Either completion may delete this object.
    void SyncToPlavoryWithSuccess(Completion succeed, Completion failed = {});

    Completion succeed() const { return succeed_; }
    void setSucceed(Completion succeed) { succeed_ = std::move(succeed); }
    std::shared_ptr<UploadTask> task() const { return task_; }
    SyncToPlavoryService* syncToPlavoryService() const { return service_.get(); }

    void serviceFinished(ServiceBase* service) override;
    void serviceFailed(ServiceBase* service, const ServiceError& error) override;

private:
    void finish(bool accepted);

    std::shared_ptr<UploadTask> task_;
    std::unique_ptr<SyncToPlavoryService> service_;
    Completion succeed_;
    Completion failed_;
};
