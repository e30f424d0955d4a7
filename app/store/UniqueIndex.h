#pragma once

#include "Store.h"

#include <QString>

// Hands out the numbers of a numbered table from its Unique counter row.
class UniqueIndex {
public:
    // The table's next number, raising the counter by one and saving it. A missing counter row is
    // created (from 0) first, so the answer is never -1; -1 only when the store fails.
    static qint64 getIndex(const QString& table, Store& store = Store::defaultStore());
    // Creates the table's counter at start; true without change when it exists.
    static bool buildIndex(const QString& table, qint64 start, Store& store = Store::defaultStore());
    static bool checkTable(const QString& table, Store& store = Store::defaultStore());
};
