#pragma once

#include "StoryboardSegue.h"

// The log-out confirmation: asks "登出帐号" with "确定" (the prominent cancel-slot button) and
// "取消". On "确定" it puts the log-in screen in the source's place on its stack (not animated;
// a source that is the stack's root stays under it; after a later log-in the user information
// screen is pushed), deletes the remembered password of the account
// under the user default "account" from the keychain, cancels every upload task (LogoutHooks) and
// clears the session, in that order.
class LogoutClickedSegue : public StoryboardSegue {
public:
    LogoutClickedSegue(QString identifier, ViewController* source, ViewControllerPtr destination);
    void perform() override;

    static inline const QString kTitle = QStringLiteral("登出帐号");
    static inline const QString kConfirm = QStringLiteral("确定");
    static inline const QString kCancel = QStringLiteral("取消");

private:
    void logOut();
};
