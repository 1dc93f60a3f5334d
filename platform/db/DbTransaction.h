#pragma once
// A transaction that rolls back unless it was committed.

class DbConnection;

class DbTransaction {
public:
    explicit DbTransaction(DbConnection& connection);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    void commit();

private:
    DbConnection& m_connection;
    bool m_done = false;
};
