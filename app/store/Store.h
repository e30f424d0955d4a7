#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

// The application's one SQLite store. Opening creates or migrates the schema (PRAGMA
// user_version, one transaction per step, WAL journal). A file that cannot be opened or migrated
// is moved aside as "<file>.broken-<time>" and a fresh store is created in its place.
// Bound to the thread that opens it (the main thread for the default store).
class Store {
public:
    static constexpr int currentSchemaVersion = 1;

    explicit Store(QString filePath);
    ~Store();

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool open();
    void close();
    bool isOpen() const;
    QString filePath() const { return filePath_; }
    QSqlDatabase database() const;
    // Where the last broken file was moved, empty when none was.
    QString movedAsidePath() const { return movedAside_; }

    // Runs work inside a transaction, committing when it returns true and rolling back otherwise.
    // Nested calls join the outer transaction.
    bool transaction(const std::function<bool()>& work);

    // The store the application opened at launch (AppPaths::storeFile() unless replaced).
    static Store& defaultStore();
    static void setDefaultStore(Store* store);

private:
    bool openDatabase();
    bool migrate();
    void moveAside();

    QString filePath_;
    QString connectionName_;
    QString movedAside_;
    int transactionDepth_ = 0;
    bool transactionFailed_ = false;
};
