#pragma once

#include "Store.h"

#include <QList>
#include <QVariantMap>

#include <optional>

// Base of the stored records: one row of one table, every attribute nullable. Attributes are set
// and read by name; a row is inserted on its first save and updated afterwards.
class StoredEntity {
public:
    // Row identity; 0 until the record has been saved.
    qint64 objectId() const { return pk_; }
    bool isInserted() const { return pk_ != 0; }

    bool save(Store& store = Store::defaultStore());
    bool deleteEntity(Store& store = Store::defaultStore());

protected:
    explicit StoredEntity(QString table);

    QVariant attribute(const QString& name) const;
    void setAttribute(const QString& name, const QVariant& value);
    QString text(const QString& name) const;
    std::optional<qint64> integer(const QString& name) const;
    std::optional<double> real(const QString& name) const;
    std::optional<bool> boolean(const QString& name) const;
    QByteArray data(const QString& name) const;
    void setInteger(const QString& name, std::optional<qint64> value);
    void setReal(const QString& name, std::optional<double> value);
    void setBoolean(const QString& name, std::optional<bool> value);

    // Rows of table whose columns equal the given values (all of them), oldest first.
    static QList<QVariantMap> select(Store& store, const QString& table, const QVariantMap& equals = {},
                                     int limit = -1);
    void load(const QVariantMap& row);

    template <typename T>
    static QList<T> fetch(Store& store, const QVariantMap& equals = {}, int limit = -1)
    {
        QList<T> records;
        for (const QVariantMap& row : select(store, T::tableName, equals, limit)) {
            T record;
            record.load(row);
            records.append(record);
        }
        return records;
    }

    template <typename T>
    static std::optional<T> fetchFirst(Store& store, const QVariantMap& equals = {})
    {
        const QList<T> records = fetch<T>(store, equals, 1);
        return records.isEmpty() ? std::nullopt : std::optional<T>(records.first());
    }

private:
    QString table_;
    qint64 pk_ = 0;
    QVariantMap values_;
};
