/*
 * Holds, per compiled statement, the parameter keys and a case-insensitive name-to-index map of
 * the result columns. StatementShape reads the parameter names once when it is made. columns()
 * builds a ColumnSet on first use and builds a new one only when SQLite's recompile count for the
 * statement has changed. Because it hands the set out by shared pointer, a holder of an older set
 * keeps it. The hash and the equality serve one unordered_map, so any two names the equality calls
 * equal must hash alike.
 */
#include "StatementShape.h"

#include <sqlite3.h>

size_t CaseInsensitiveHash::operator()(QStringView s) const noexcept
{
    // Over the case-folded code units, as the comparison folds them. A unit of a surrogate pair
    // counts the same whatever it is: the comparison folds the pair as one character.
    size_t h = 1469598103934665603ULL;
    const char16_t* p = s.utf16();
    for (const char16_t* end = p + s.size(); p != end; ++p) {
        char32_t u = *p;
        if (u < 0x80) {
            // The unsigned subtraction wraps for units below 'A', so only 'A' to 'Z' pass.
            if (u - 'A' < 26u)
                u += 'a' - 'A';
        } else if (QChar::isSurrogate(u)) {
            u = 0xD800;
        } else {
            u = QChar::toCaseFolded(u);
        }
        // Each folded unit is xored in, then the hash is multiplied by the prime.
        h = (h ^ u) * 1099511628211ULL;
    }
    return h;
}

bool CaseInsensitiveEqual::operator()(QStringView a, QStringView b) const noexcept
{
    // Names are ASCII nearly always: compared here directly, anything else by Qt.
    if (a.size() == b.size()) {
        qsizetype i = 0;
        for (; i < a.size(); ++i) {
            char16_t x = a[i].unicode(), y = b[i].unicode();
            if ((x | y) >= 0x80)
                break;
            if (x >= 'A' && x <= 'Z')
                x += 'a' - 'A';
            if (y >= 'A' && y <= 'Z')
                y += 'a' - 'A';
            if (x != y)
                return false;
        }
        if (i == a.size())
            return true;
    }
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

ColumnSet::ColumnSet(sqlite3_stmt* stmt)
{
    const int n = sqlite3_column_count(stmt);
    m_names.reserve(static_cast<size_t>(n));
    m_index.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        m_names.push_back(QString::fromUtf8(sqlite3_column_name(stmt, i)));
        // For example, columns "id" and "ID" both map to 0, so indexOf("Id") gives 0.
        m_index.emplace(m_names.back(), i); // a name that repeats keeps its first column
    }
}

int ColumnSet::indexOf(const QString& name) const
{
    const auto it = m_index.find(name);
    return it == m_index.end() ? -1 : it->second;
}

QString StatementShape::parameterKey(const QString& name)
{
    // For example, ":id", "@id" and "$id" all give "id"; any other name, such as a numbered "?3",
    // stays as it is.
    if (!name.isEmpty() && (name.at(0) == QLatin1Char(':') || name.at(0) == QLatin1Char('@') || name.at(0) == QLatin1Char('$')))
        return name.mid(1);
    return name;
}

StatementShape::StatementShape(sqlite3_stmt* stmt)
{
    const int n = sqlite3_bind_parameter_count(stmt);
    m_parameterKeys.reserve(static_cast<size_t>(n));
    // SQLite numbers parameters from 1, so parameter i lands at index i-1; a plain "?" has no name
    // and gets an empty key.
    for (int i = 1; i <= n; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt, i);
        m_parameterKeys.push_back(name ? parameterKey(QString::fromUtf8(name)) : QString());
    }
}

const std::shared_ptr<const ColumnSet>& StatementShape::columns(sqlite3_stmt* stmt)
{
    // The count of recompilations of the statement, read without resetting it; a different count
    // means the columns may have changed.
    const int compiled = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (!m_columns || compiled != m_columnsCompiled) {
        // A new set is made instead of changing the old one, so shared pointers handed out earlier
        // keep the columns they were made from.
        m_columns = std::make_shared<const ColumnSet>(stmt);
        m_columnsCompiled = compiled;
    }
    return m_columns;
}
