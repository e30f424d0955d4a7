#include "UploadFailure.h"

QString UploadFailure::text(Kind kind)
{
    switch (kind) {
    case None:
        return {};
    case Cancelled:
        return QStringLiteral("上传已取消");
    case Connection:
        return QStringLiteral("网络连接异常");
    case TimedOut:
        return QStringLiteral("请求超时");
    case ServerAnswer:
        return QStringLiteral("服务器异常，上传失败");
    case UnreadableAnswer:
        return QStringLiteral("服务器应答无法识别");
    case Refused:
        return QStringLiteral("服务器拒绝了上传");
    case Unanswered:
        return QStringLiteral("未收到服务器应答");
    case UnreadablePackage:
        return QStringLiteral("上传文件无法读取");
    case Registration:
        return QStringLiteral("游戏视频同步失败");
    }
    return {};
}
