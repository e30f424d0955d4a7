#include "UploadTaskRegistration.h"

#include <QDebug>

UploadTaskRegistration::UploadTaskRegistration(std::shared_ptr<UploadTask> task, QObject* parent)
    : QObject(parent)
    , task_(std::move(task))
{
}

UploadTaskRegistration::~UploadTaskRegistration()
{
    if (service_)
        service_->cancel();
}

void UploadTaskRegistration::SyncToPlavoryWithSuccess(Completion succeed, Completion failed)
{
    if (service_) {
        service_->cancel();
        service_.reset();
    }
    service_ = std::make_unique<SyncToPlavoryService>(task_->getParaDict().value_or(QVariantMap()));
    service_->setDelegate(this);
    succeed_ = std::move(succeed);
    failed_ = std::move(failed);
    service_->start();
}

// The video is on the server whatever the site answers: a refusal is only logged, so that the
// task finishes and its package is never sent again.
void UploadTaskRegistration::serviceFinished(ServiceBase* service)
{
    if (service != service_.get())
        return;
    if (service_->code() != 0)
        qWarning().noquote() << QStringLiteral("registration refused by the mobile-game site: %1 : %2")
                                    .arg(service_->code())
                                    .arg(service_->msg());
    finish(true);
}

void UploadTaskRegistration::serviceFailed(ServiceBase* service, const ServiceError& error)
{
    if (service != service_.get())
        return;
    qInfo() << "nothing to do";
    finish(false);
}

void UploadTaskRegistration::finish(bool accepted)
{
    // The completion may delete this object; keep what it needs on the stack.
    const Completion completion = accepted ? succeed_ : failed_;
    const std::shared_ptr<UploadTask> task = task_;
    if (completion)
        completion(task);
}
