/*
 * Performs one share-log request synchronously on the calling pool thread and tells the delegate
 * once on each path, whether or not an answer came.
 */
#include "TallySocialOperation.h"

#include "TallyHttpClient.h"

namespace stelvix {

TallySocialOperation::TallySocialOperation(TallyHttpClient& http, const QString& url, const QByteArray& postBody,
                                           TallySocialOperationDelegate* delegate)
    : http_(http)
    , requestString_(url)
    , postData_(postBody)
    , delegate_(delegate)
{
}

void TallySocialOperation::main()
{
    startDoSomething();
}

void TallySocialOperation::startDoSomething()
{
    const QUrl url(requestString_);
    // The call blocks this thread until the answer arrives or the time-out passes.
    const TallyHttpClient::Reply reply = postData_.isEmpty()
        ? http_.get(url, {}, timeoutMs)
        : http_.post(url, {{"Content-Type", "application/x-www-form-urlencoded"}}, postData_, timeoutMs);
    statusCode_ = reply.status;
    // Status 0 means no answer came; the error falls back to "no answer" when the client gives
    // none, and state_ keeps its initial value.
    if (reply.status == 0) {
        if (delegate_)
            delegate_->TallyOperate_Finish(*this, QByteArray(), reply.error.isEmpty() ? QStringLiteral("no answer") : reply.error);
        return;
    }
    receivedData_.append(reply.body);
    if (delegate_)
        delegate_->TallyOperate_Finish(*this, receivedData_, QString());
    // Set only after the delegate has been told.
    state_ = finishedState;
}

} // namespace stelvix
