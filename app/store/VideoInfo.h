/*
 * One row of the VideoInfo table, found by its videoName column. Each accessor reads or writes one
 * nullable column through StoredEntity: text columns read back as an empty string when null, and
 * the time and needToSync columns as nullopt.
 */
#pragma once

#include "StoredEntity.h"

// Publishing information of one saved video, found by its file name.
class VideoInfo : public StoredEntity {
public:
    static inline const QString tableName = QStringLiteral("VideoInfo");

    VideoInfo() : StoredEntity(tableName) {}

    static std::optional<VideoInfo> findByVideoName(const QString& videoName, Store& store = Store::defaultStore());
    static QList<VideoInfo> findAll(Store& store = Store::defaultStore());

    // findByVideoName matches this column exactly; when several rows share a name it returns the
    // one with the lowest pk.
    QString videoName() const { return text("videoName"); }
    void setVideoName(const QString& v) { setAttribute("videoName", v); }
    QString editTitle() const { return text("editTitle"); }
    void setEditTitle(const QString& v) { setAttribute("editTitle", v); }
    QString editIntroduce() const { return text("editIntroduce"); }
    void setEditIntroduce(const QString& v) { setAttribute("editIntroduce", v); }
    QString editTag() const { return text("editTag"); }
    void setEditTag(const QString& v) { setAttribute("editTag", v); }
    QString editCategory() const { return text("editCategory"); }
    void setEditCategory(const QString& v) { setAttribute("editCategory", v); }
    // editCategoryId is stored as text, not as a number.
    QString editCategoryId() const { return text("editCategoryId"); }
    void setEditCategoryId(const QString& v) { setAttribute("editCategoryId", v); }
    QString appid() const { return text("appid"); }
    void setAppid(const QString& v) { setAttribute("appid", v); }
    // startTime and endTime are real numbers, so fractional seconds survive a save.
    std::optional<double> startTime() const { return real("startTime"); }
    void setStartTime(std::optional<double> v) { setReal("startTime", v); }
    std::optional<double> endTime() const { return real("endTime"); }
    void setEndTime(std::optional<double> v) { setReal("endTime", v); }
    std::optional<qint64> needToSync() const { return integer("needToSync"); }
    void setNeedToSync(std::optional<qint64> v) { setInteger("needToSync", v); }

    friend class StoredEntity;
};
