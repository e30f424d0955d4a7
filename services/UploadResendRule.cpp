/*
 * Keeps the resend state on the task (whether an answer is awaited, the failure's name, and the
 * count of refused sends) and writes the row after each change. sendsByItself and failureText then
 * read only that stored state.
 */
#include "UploadResendRule.h"

#include "UploadTask.h"

#include <QDebug>

bool UploadResendRule::noteWholeBodySent(UploadTask& task, Store& store)
{
    task.setAwaitingAnswer(true);
    task.setFailure({});
    return UploadResendRule::store(task, store);
}

bool UploadResendRule::noteAnswerRead(UploadTask& task, Store& store)
{
    // The flag is already clear, so no row is written.
    if (!task.awaitingAnswer())
        return true;
    task.setAwaitingAnswer(false);
    return UploadResendRule::store(task, store);
}

bool UploadResendRule::noteFailure(UploadTask& task, UploadFailure::Kind failure, Store& store)
{
    task.setFailure(UploadFailure::name(failure));
    // A refusal, or a request that ended before reaching the server, leaves nothing stored there,
    // so the package is no longer held back as possibly published.
    if (UploadFailure::isRefusal(failure) || UploadFailure::endedBeforeServer(failure))
        task.setAwaitingAnswer(false);
    if (UploadFailure::isRefusal(failure))
        task.setRefusedSends(task.refusedSends() + 1);
    return UploadResendRule::store(task, store);
}

bool UploadResendRule::noteUserRestart(UploadTask& task, Store& store)
{
    task.setAwaitingAnswer(false);
    task.setFailure({});
    task.setRefusedSends(0);
    return UploadResendRule::store(task, store);
}

bool UploadResendRule::sendsByItself(const UploadTask& task)
{
    // For example, a refusal stored with refusedSends 3 gives false, and so does any task still
    // awaiting an answer.
    return !task.awaitingAnswer() && !refusedTooOften(task);
}

QString UploadResendRule::failureText(const UploadTask& task)
{
    const UploadFailure::Kind failure = UploadFailure::fromName(task.failure());
    // None: a package sent whole whose answer the application never saw (it quit while waiting).
    const QString reason = UploadFailure::text(failure == UploadFailure::None ? UploadFailure::Unanswered : failure);
    // This is checked before awaitingAnswer, although noteFailure already clears that flag for
    // refusals.
    if (UploadFailure::isRefusal(failure))
        return reason + (refusedTooOften(task) ? QStringLiteral("，不再自动重传") : QStringLiteral("，下次启动重传"));
    if (task.awaitingAnswer())
        return reason + QStringLiteral("，可能已上传，重新上传可能重复发布");
    if (failure == UploadFailure::ServerAnswer)
        return reason + QStringLiteral("，下次启动重传");
    return reason;
}

bool UploadResendRule::refusedTooOften(const UploadTask& task)
{
    return UploadFailure::isRefusal(UploadFailure::fromName(task.failure())) && task.refusedSends() >= maximumRefusedSends;
}

// A task whose row the store refused when it was made lives in memory only.
bool UploadResendRule::store(UploadTask& task, Store& store)
{
    if (!task.isInserted() || task.save(store))
        return true;
    qWarning().noquote() << QStringLiteral("error: cannot store the upload state of %1").arg(task.filePath());
    // false tells the caller that the change was kept in memory only.
    return false;
}
