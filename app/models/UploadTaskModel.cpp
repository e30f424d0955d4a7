/*
 * Wraps a shared upload task; destruction only logs a debug line.
 */
#include "UploadTaskModel.h"

#include <QtDebug>

UploadTaskModel::UploadTaskModel(std::shared_ptr<UploadTask> task)
    : task_(std::move(task))
{
}

UploadTaskModel::~UploadTaskModel()
{
    qDebug("UploadTaskModel dealloc");
}
