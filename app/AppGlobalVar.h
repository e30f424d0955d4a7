#pragma once

#include <QString>

// The signed-in user's session. Read and written on the main thread.
class AppGlobalVar {
public:
    // The keychain service under which the last account's password is kept.
    static inline const QString keychainService = QStringLiteral("com.vantelor.vantelor.account");

    static AppGlobalVar& sharedAppGlobalVar();

    QString account() const { return account_; }
    void setAccount(const QString& v) { account_ = v; }
    QString password() const { return password_; }
    void setPassword(const QString& v) { password_ = v; }
    bool isLogin() const { return isLogin_; }
    void setIsLogin(bool v) { isLogin_ = v; }
    QString userIconUrl() const { return userIconUrl_; }
    void setUserIconUrl(const QString& v) { userIconUrl_ = v; }
    QString nickName() const { return nickName_; }
    void setNickName(const QString& v) { nickName_ = v; }
    QString bid() const { return bid_; }
    // Accepts a bid of digits only (it names the user's folders); anything else is refused and
    // leaves the bid as it was.
    bool setBid(const QString& v);
    QString personalSpace() const { return personalSpace_; }
    void setPersonalSpace(const QString& v) { personalSpace_ = v; }

    void cleanDataForLogout();

    // The signing hash of the mobile and photo interfaces ("key").
    static QString mixStrHashWithBid(const QString& bid, const QString& key);
    static bool isValidBid(const QString& bid);

private:
    QString account_;
    QString password_;
    bool isLogin_ = false;
    QString userIconUrl_;
    QString nickName_;
    QString bid_;
    QString personalSpace_;
};
