#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <chrono>
#include <functional>

// The application's one SQLite store. Opening creates or migrates the schema (PRAGMA
// user_version, one transaction per step, WAL journal) after a quick integrity check. Only a file
// that SQLite reports as corrupt or not a database (or that fails the check) is moved aside as
// "<file>.broken-<time>" and replaced by a fresh store; any other failure (disk full, locked by
// another process, I/O error, a file or folder that can only be read, a schema newer than this
// build) leaves the file as it is and the store closed, so that it can be opened again later with
// everything in it.
// Bound to the thread that opens it (the main thread for the default store).
class Store {
public:
    static constexpr int currentSchemaVersion = 3;

    // Why the last open() left the store closed.
    enum class Failure { None, Corrupt, DiskFull, Locked, ReadOnly, IoError, NewerSchema, CannotOpen };

    explicit Store(QString filePath);
    ~Store();

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Waits up to a second for a lock another connection holds, as every later query does.
    bool open();
    // Fails at once as Failure::Locked while another connection holds the store: for the
    // attempts on the main thread after the launch.
    bool openWithoutWaiting();
    void close();
    bool isOpen() const;
    QString filePath() const { return filePath_; }
    QSqlDatabase database() const;
    // Where the last broken file was moved, empty when none was.
    QString movedAsidePath() const { return movedAside_; }
    Failure lastFailure() const { return failure_; }
    QString lastErrorText() const { return errorText_; }
    // A failure that may go away by itself (space freed, lock released, folder writable again).
    static bool isTemporary(Failure failure);

    // Runs work inside a transaction, committing when it returns true and rolling back otherwise.
    // Nested calls join the outer transaction.
    bool transaction(const std::function<bool()>& work);

    // The store the application opened at launch (AppPaths::storeFile() unless replaced). It is
    // opened on first use only; reopening after a failure is left to the caller (StoreKeeper).
    static Store& defaultStore();
    static void setDefaultStore(Store* store);

private:
    bool openWaitingAtMost(std::chrono::milliseconds busyWait);
    bool attemptOpen(std::chrono::milliseconds busyWait);
    bool openDatabase(std::chrono::milliseconds busyWait);
    bool isWritable();
    bool passesQuickCheck();
    bool migrate();
    bool exec(const QString& sql);
    void noteError(const QSqlError& error);
    Failure classify(int sqliteCode) const;
    bool moveAside();

    QString filePath_;
    QString connectionName_;
    QString movedAside_;
    Failure failure_ = Failure::None;
    QString errorText_;
    int transactionDepth_ = 0;
    bool transactionFailed_ = false;
};
