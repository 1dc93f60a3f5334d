#pragma once
// What every run of one compiled statement shares: the keys its parameters are bound by and its
// result columns with an index by name. Read from SQLite once per compiled statement and kept
// with it in the connection's cache, so a run or a row of a query costs no calls for them.

#include <QString>
#include <QStringView>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;

// Names compared without regard to case, as QString::compare with Qt::CaseInsensitive does.
struct CaseInsensitiveHash {
    size_t operator()(QStringView s) const noexcept;
};
struct CaseInsensitiveEqual {
    bool operator()(QStringView a, QStringView b) const noexcept;
};

// The result columns of a compiled statement; never changed once made, so a query can keep the
// set its fields were made from while the statement serves another query.
class ColumnSet {
public:
    explicit ColumnSet(sqlite3_stmt* stmt);
    const std::vector<QString>& names() const { return m_names; }
    // The first column of that name, without regard to case; -1 when there is none.
    int indexOf(const QString& name) const;

private:
    std::vector<QString> m_names;
    std::unordered_map<QString, int, CaseInsensitiveHash, CaseInsensitiveEqual> m_index; // name: its first column
};

class StatementShape {
public:
    explicit StatementShape(sqlite3_stmt* stmt);

    // A parameter's name as values are set for it: without its prefix (":", "@", "$").
    static QString parameterKey(const QString& name);
    // The key of each parameter, first to last; empty for a "?" parameter.
    const std::vector<QString>& parameterKeys() const { return m_parameterKeys; }

    // The statement's columns. Call after a step: SQLite compiles the statement anew when the
    // schema changed since ("select *" may then have other columns), and the columns are read
    // again when it did.
    const std::shared_ptr<const ColumnSet>& columns(sqlite3_stmt* stmt);

private:
    std::vector<QString> m_parameterKeys;
    std::shared_ptr<const ColumnSet> m_columns;
    int m_columnsCompiled = -1; // SQLite's count of compilations of the statement when read
};
