/*
 * Runs each operation as a QtKeychain job that prepared configures; the job is started at once and
 * its result arrives through its finished signal. A completion is skipped when a non-null context
 * has since been destroyed. Reads pass the stored text or nullopt on any error, while writes and
 * deletes pass whether the job ended with no error.
 */
#include "SecretServiceKeychain.h"

#include <qt6keychain/keychain.h>

#include <QPointer>
#include <QtDebug>

namespace {

template <typename Job>
Job* prepared(const QString& service, const QString& account)
{
    // The service names the job and the account becomes its key, so a pair maps to one entry.
    auto* job = new Job(service);
    // Auto-delete lets the job free itself after it finishes, so nothing here keeps a pointer to
    // it.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

void finishWrite(QKeychain::Job* job, QPointer<QObject> context, bool hasContext,
                 const Keychain::WriteCompletion& completion)
{
    QObject::connect(job, &QKeychain::Job::finished, [context, hasContext, completion](QKeychain::Job* done) {
        // A missing entry is not logged, so deleting an absent password stays quiet, yet the
        // completion still receives false.
        if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
            qWarning().noquote() << "keychain:" << done->errorString();
        if (completion && (!hasContext || context))
            completion(done->error() == QKeychain::NoError);
    });
}

} // namespace

void SecretServiceKeychain::passwordForService(const QString& service, const QString& account, QObject* context,
                                               ReadCompletion completion)
{
    auto* job = prepared<QKeychain::ReadPasswordJob>(service, account);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, [guard, hasContext, completion](QKeychain::Job* done) {
        if (!completion || (hasContext && !guard))
            return;
        // The cast holds because this handler is connected only to the ReadPasswordJob made above.
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(done);
        // Any error, a missing entry included, gives the completion nullopt.
        if (read->error() == QKeychain::NoError)
            completion(read->textData());
        else
            completion(std::nullopt);
    });
    job->start();
}

void SecretServiceKeychain::setPassword(const QString& password, const QString& service, const QString& account,
                                        QObject* context, WriteCompletion completion)
{
    auto* job = prepared<QKeychain::WritePasswordJob>(service, account);
    job->setTextData(password);
    finishWrite(job, context, context != nullptr, completion);
    job->start();
}

void SecretServiceKeychain::deletePasswordForService(const QString& service, const QString& account,
                                                     QObject* context, WriteCompletion completion)
{
    auto* job = prepared<QKeychain::DeletePasswordJob>(service, account);
    finishWrite(job, context, context != nullptr, completion);
    job->start();
}
