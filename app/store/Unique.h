/*
 * A row of the Unique table: column "table" names a numbered table and "index" holds the next
 * number getIndex() will hand out for it.
 */
#pragma once

#include "StoredEntity.h"

// One counter per numbered table.
class Unique : public StoredEntity {
public:
    static inline const QString tableName = QStringLiteral("Unique");

    Unique() : StoredEntity(tableName) {}

    static QList<Unique> findAll(Store& store = Store::defaultStore());

    QString table() const { return text("table"); }
    void setTable(const QString& v) { setAttribute("table", v); }
    std::optional<qint64> index() const { return integer("index"); }
    void setIndex(std::optional<qint64> v) { setInteger("index", v); }

    friend class StoredEntity;
};
