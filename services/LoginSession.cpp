/*
 * Copies a successful log-in answer into the shared session, then prepares the user's folder and
 * reloads the user's stored uploads.
 */
#include "LoginSession.h"

#include "AppGlobalVar.h"
#include "LoginService.h"
#include "MediaFileManager.h"
#include "UploadManagerNoQueue.h"

void LoginSession::begin(const LoginService& answer)
{
    AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
    session.setUserIconUrl(answer.icon());
    session.setBid(answer.bid());
    session.setNickName(answer.nickName());
    session.setPersonalSpace(answer.spaceUrl());
    session.setIsLogin(true);
    // The folder call reads the session's bid, so it has to come after setBid.
    MediaFileManager::sharedMediaFileManager().createUserDirectoryWithBid(session.bid());
    UploadManagerNoQueue::shareManager().initLocalUploadTask();
}
