#pragma once
// A savepoint on the business module's connection: the statements run after it are kept by
// release() and undone by rollback() or when the object goes out of scope unreleased. A savepoint
// rather than a transaction, because the caller may already be inside one; it holds its own query
// object, so the connection stays open until the savepoint is settled.

#include <QString>
#include <memory>

class DbQuery;
class Tdm;

class Savepoint {
public:
    // `name` is one of the fixed names of the callers, never outside input. Throws DbError when
    // the savepoint cannot be set.
    Savepoint(Tdm& d, const char* name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // False when the release failed; the changes are then undone.
    bool release();
    void rollback();

private:
    std::unique_ptr<DbQuery> m_query;
    QString m_name;
    bool m_open = true;
};
