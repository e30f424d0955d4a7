#pragma once

#include "AlbumData.h"
#include "ServiceBase.h"

// Creates a web album ("creatAlbum"). code 0 gives the new album in albumData; otherwise msg says
// why. A code-0 answer without an album id reads as a refusal (code -1).
class CreateAlbumService : public ServiceBase {
    Q_OBJECT
public:
    explicit CreateAlbumService(const QString& title, QObject* parent = nullptr);

    AlbumData albumData() const { return albumData_; }

protected:
    void requestFinished(const QByteArray& body) override;

private:
    AlbumData albumData_;
};
