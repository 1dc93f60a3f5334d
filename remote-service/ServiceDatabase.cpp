/*
 * Runs protocol requests against a SQLite database that follows the server's dialect. execute()
 * translates the request text with SqlDialect, caches the translation and passes each resulting
 * statement to runStatement(), which binds named JSON parameters and returns columns, rows and a
 * change count. Client statements run under an authorizer that admits only reads and writes of the
 * tables and views found at open(), and they are kept in a bounded prepared-statement cache. The
 * admin paths (adminQuery, fill, runBackOffice, schema and seed loading) run with the authorizer
 * idle. configure() registers server-style functions and a case- and blank-insensitive collation
 * on each connection, and the entry points that touch the connection take one recursive mutex.
 */
#include "ServiceDatabase.h"

#include "SqlDialect.h"
#include "platform/remote/RemoteTables.h"
#include "platform/core/DateTime.h"
#include "store/RecordIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <unordered_map>

using nlohmann::json;

namespace {

using SqlDialect::lower;

// Returns the current local time in the database's text form and, when msOut is given, also its
// value in milliseconds. getdate() and moravel_stamp() both build on it.
std::string nowText(std::int64_t* msOut = nullptr)
{
    const TDateTime now = TDateTime::fromQDateTime(QDateTime::currentDateTime());
    if (msOut)
        *msOut = now.toMSecs();
    return now.toDbText().toStdString();
}

// Strictly growing per database, in whole milliseconds, even when two changes fall in one.
struct StampState {
    // The last stamp handed out, in milliseconds. There is one instance per connection:
    // configure() creates it, and SQLite deletes it when the function is dropped with the
    // connection.
    std::atomic<std::int64_t> last{0};
};

// Takes the current time and raises it to one past the last stamp when needed, retrying the
// compare-exchange until no other caller has moved the value in between. Example: last 1000 and
// now 1000 give 1001; last 1000 and now 1500 give 1500.
void stampFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* state = static_cast<StampState*>(sqlite3_user_data(ctx));
    std::int64_t now = 0;
    nowText(&now);
    std::int64_t prev = state->last.load();
    std::int64_t next = 0;
    // On failure, compare_exchange_weak reloads prev with the current value, so next is recomputed
    // from it.
    do {
        next = std::max(now, prev + 1);
    } while (!state->last.compare_exchange_weak(prev, next));
    const std::string text = TDateTime::fromMSecs(next).toDbText().toStdString();
    // SQLITE_TRANSIENT makes SQLite copy the text, because the local string is destroyed when the
    // function returns.
    sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Server-style getdate(): the current time as text, without the strictly-growing rule of
// moravel_stamp.
void getdateFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    const std::string text = nowText();
    sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Server-style scope_identity(): the rowid of the most recent insert on this connection.
void scopeIdentityFunction(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_int64(ctx, sqlite3_last_insert_rowid(sqlite3_context_db_handle(ctx)));
}

// Server-style isnull(a, b): gives b when a is SQL NULL and otherwise a, keeping its type.
void isnullFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

void lenFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A NULL argument yields NULL rather than 0.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Characters without the trailing blanks, as the server counts them.
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    // Counts QString units after dropping trailing blanks, so 'ab  ' gives 2 and a text of blanks
    // only gives 0.
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    sqlite3_result_int64(ctx, n);
}

// Ignores case and trailing blanks, as the tenant server's text columns do.
int textCollation(void*, int n1, const void* p1, int n2, const void* p2)
{
    // Only trailing blanks are dropped; leading blanks still count, so ' a' and 'a' differ while
    // 'a ' and 'A' compare equal.
    auto trim = [](const char* p, int n) {
        while (n > 0 && p[n - 1] == ' ')
            --n;
        return n;
    };
    const char* a = static_cast<const char*>(p1);
    const char* b = static_cast<const char*>(p2);
    n1 = trim(a, n1);
    n2 = trim(b, n2);
    // Pure ASCII goes through the byte-wise loop. Any byte of 0x80 or above sends both texts to
    // the Unicode-aware QString comparison instead.
    bool ascii = true;
    for (int i = 0; i < n1 && ascii; ++i)
        ascii = static_cast<unsigned char>(a[i]) < 0x80;
    for (int i = 0; i < n2 && ascii; ++i)
        ascii = static_cast<unsigned char>(b[i]) < 0x80;
    if (ascii) {
        const int n = std::min(n1, n2);
        for (int i = 0; i < n; ++i) {
            const int ca = std::tolower(static_cast<unsigned char>(a[i]));
            const int cb = std::tolower(static_cast<unsigned char>(b[i]));
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        // When the shared prefix is equal, the shorter text sorts first: 'ab' comes before 'abc'.
        return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
    }
    const int c = QString::fromUtf8(a, n1).compare(QString::fromUtf8(b, n2), Qt::CaseInsensitive);
    // The result is normalised to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Maps a column's declared type to a protocol type by substring, or by the stored value's class
// when there is no declaration, as for expressions. The order of the tests matters. 'bigint' is
// tested before 'int'. Anything containing 'int', such as 'tinyint', is an integer before the bool
// test runs. 'bit' counts only as the whole word or followed by a blank. Unmatched declarations
// such as 'varchar(50)' become text.
const char* protocolType(const char* decl, int storage)
{
    if (decl) {
        const std::string d = lower(decl);
        if (d.find("bigint") != std::string::npos)
            return "int64";
        if (d.find("int") != std::string::npos)
            return "int";
        if (d.find("bool") != std::string::npos || d == "bit" || d.rfind("bit ", 0) == 0)
            return "bool";
        if (d.find("datetime") != std::string::npos)
            return "datetime";
        if (d.find("guid") != std::string::npos)
            return "guid";
        if (d.find("float") != std::string::npos || d.find("real") != std::string::npos)
            return "float";
        if (d.find("blob") != std::string::npos)
            return "blob";
        return "text";
    }
    // Without a declaration the value decides, and NULL or text storage gives text.
    switch (storage) {
    case SQLITE_INTEGER: return "int64";
    case SQLITE_FLOAT: return "float";
    case SQLITE_BLOB: return "blob";
    default: return "text";
    }
}

// Deleter that lets a unique_ptr finalize a statement on every exit path, including thrown errors.
struct StmtFree {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFree>;

// A statement taken from the cache (or new, to be kept there) and reset when done with; without a
// cache it is finalized.
class CachedStatement {
public:
    using Cache = std::unordered_map<std::string, sqlite3_stmt*>;
    // Takes the cached statement for this exact SQL text if there is one. Otherwise get() stays
    // null, and the caller prepares a statement and hands it over with take().
    CachedStatement(Cache* cache, const std::string& sql) : m_cache(cache), m_sql(sql)
    {
        if (m_cache) {
            const auto it = m_cache->find(sql);
            if (it != m_cache->end()) {
                m_stmt = it->second;
                m_cache->erase(it); // taken out while in use: a batch may run the same text twice
            }
        }
    }
    // On destruction the statement is reset and unbound and then returned to the cache. Without a
    // cache it is finalized.
    ~CachedStatement()
    {
        if (!m_stmt)
            return;
        if (!m_cache) {
            sqlite3_finalize(m_stmt);
            return;
        }
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        // The cache holds at most 256 texts. When it is full, every cached statement is finalized
        // and the cache starts empty; no single entry is evicted.
        if (m_cache->size() >= 256) {
            for (auto& [text, stmt] : *m_cache)
                sqlite3_finalize(stmt);
            m_cache->clear();
        }
        // If another instance has already put back a statement for the same text, this one is
        // finalized so that only one is kept.
        if (!m_cache->emplace(m_sql, m_stmt).second)
            sqlite3_finalize(m_stmt);
    }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    void take(sqlite3_stmt* st) { m_stmt = st; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    Cache* m_cache;
    std::string m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

// Binds one request parameter by its declared type, which defaults to text. A JSON null or type
// 'null' binds SQL NULL whatever the type. 'int' and 'int64' both bind 64-bit integers, 'float'
// also accepts integer JSON numbers, bools bind 0 or 1, blobs arrive base64-encoded, and
// 'datetime' and 'guid' bind as text. A JSON value that does not fit its type, or an unknown type,
// is a 400 error.
void bindParam(sqlite3_stmt* st, int index, const json& p)
{
    const std::string type = p.value("type", std::string("text"));
    const json value = p.contains("value") ? p["value"] : json(nullptr);
    if (value.is_null() || type == "null") {
        sqlite3_bind_null(st, index);
    } else if (type == "int" || type == "int64") {
        if (!value.is_number_integer())
            throw ServiceError(400, "Parameter hat keinen ganzzahligen Wert");
        sqlite3_bind_int64(st, index, value.get<std::int64_t>());
    } else if (type == "float") {
        if (!value.is_number())
            throw ServiceError(400, "Parameter hat keinen Zahlenwert");
        sqlite3_bind_double(st, index, value.get<double>());
    } else if (type == "bool") {
        if (!value.is_boolean())
            throw ServiceError(400, "Parameter hat keinen Wahrheitswert");
        sqlite3_bind_int(st, index, value.get<bool>() ? 1 : 0);
    } else if (type == "blob") {
        if (!value.is_string())
            throw ServiceError(400, "Parameter hat keinen base64-Wert");
        const std::string& s = value.get_ref<const std::string&>();
        // fromRawData wraps the string's bytes without copying them. SQLITE_TRANSIENT below makes
        // SQLite copy the decoded bytes before they go out of scope.
        const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromRawData(s.data(), static_cast<qsizetype>(s.size())));
        sqlite3_bind_blob64(st, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
    } else if (type == "text" || type == "datetime" || type == "guid") {
        if (!value.is_string())
            throw ServiceError(400, "Parameter hat keinen Textwert");
        const std::string& s = value.get_ref<const std::string&>();
        sqlite3_bind_text64(st, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        throw ServiceError(400, "Unbekannter Parametertyp: " + type);
    }
}


}

// Statements must be finalized before the connection is closed; otherwise sqlite3_close_v2 leaves
// the connection as a zombie until they are.
ServiceDatabase::~ServiceDatabase()
{
    forgetStatements();
    if (m_db)
        sqlite3_close_v2(m_db);
}

void ServiceDatabase::forgetStatements()
{
    for (auto& [text, stmt] : m_statements)
        sqlite3_finalize(stmt);
    m_statements.clear();
}

// Opens or creates the file, first dropping the cached statements and closing any earlier
// connection. A file with nothing in sqlite_master gets the full schema. The lower-case names of
// every table and view then go into m_known, the set against which the authorizer admits client
// reads and writes.
void ServiceDatabase::open(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    forgetStatements();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path = path;
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // On failure SQLite may still return a handle that carries the error text, and that handle
        // must be closed too. A null handle means SQLite could not allocate one.
        const std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw std::runtime_error("cannot open " + path + ": " + msg);
    }
    // Functions, collation and authorizer are registered before any schema statement runs, so
    // those statements can use them. The authorizer stays idle while m_authorizing is false, and
    // only runStatement sets it.
    configure();
    bool empty = true;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
        if (st && sqlite3_step(st) == SQLITE_ROW)
            empty = sqlite3_column_int(st, 0) == 0;
        sqlite3_finalize(st);
    }
    if (empty)
        createSchema();
    // Rebuilt on every open. Lookups lower-case the name as well, so matching ignores case.
    m_known.clear();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite_%'",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        m_known.insert(lower(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
}

// Per-connection setup: a 5-second busy wait, extension loading off, defensive mode on, schema not
// trusted, and write-ahead logging. SQLITE_INNOCUOUS lets the registered functions run from views
// and triggers while the schema is untrusted.
void ServiceDatabase::configure()
{
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // Each connection gets its own stamp counter starting at 0. SQLite calls the destructor lambda
    // to delete it when the function is dropped or the connection closes.
    auto* state = new StampState();
    state->last = 0;
    sqlite3_create_function_v2(m_db, "moravel_stamp", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, state, stampFunction, nullptr,
                               nullptr, [](void* p) { delete static_cast<StampState*>(p); });
    sqlite3_create_function_v2(m_db, "getdate", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, getdateFunction, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "scope_identity", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                               scopeIdentityFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "isnull", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC, nullptr,
                               isnullFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "len", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC, nullptr,
                               lenFunction, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(m_db, RemoteTextCollation, SQLITE_UTF8, nullptr, textCollation, nullptr);
    sqlite3_set_authorizer(m_db, &ServiceDatabase::authorizer, this);
}

// Runs one or more statements through sqlite3_exec and turns any failure into std::runtime_error
// with SQLite's message. The message is freed here because sqlite3_exec allocates it.
void ServiceDatabase::exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

// The whole schema is created in one transaction. A failing statement rolls back everything
// already created, and the error is passed on.
void ServiceDatabase::createSchema()
{
    exec("BEGIN");
    try {
        for (const auto& sql : ServiceSchema::createStatements())
            exec(sql);
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Starts over from an empty file. It closes the connection, deletes the database and its WAL,
// shared-memory and journal files, and reopens, which recreates the schema because the file is
// new. It then loads seedSql in one transaction. open() takes m_mutex again, which the recursive
// mutex allows. Errors from std::remove are ignored.
void ServiceDatabase::reset(const std::string& seedSql)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_db)
        throw std::runtime_error("database not open");
    forgetStatements();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((m_path + suffix).c_str());
    open(m_path);
    if (!seedSql.empty()) {
        exec("BEGIN");
        try {
            exec(seedSql);
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

// SQLite consults it as each statement is prepared, but it filters only while m_authorizing is
// set. Reads and writes are allowed only on names in m_known. SELECT, recursive CTEs and every
// function except load_extension pass, and every other action is refused.
int ServiceDatabase::authorizer(void* self, int action, const char* a, const char*, const char*, const char*)
{
    auto* me = static_cast<ServiceDatabase*>(self);
    if (!me->m_authorizing)
        return SQLITE_OK;
    // Names are compared in lower case, the form m_known holds; a null name counts as unknown.
    auto known = [me](const char* name) { return name && me->m_known.count(lower(name)) > 0; };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        // Reads of sqlite_master and friends stay hidden; the views' own reads pass.
        return known(a) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return known(a) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return (a && lower(a) == "load_extension") ? SQLITE_DENY : SQLITE_OK;
    default:
        // ATTACH, DETACH, PRAGMA, CREATE, DROP, ALTER, transactions, ANALYZE, REINDEX, savepoints.
        return SQLITE_DENY;
    }
}

// Prepares or reuses one statement, binds its named parameters from the request, steps it to
// completion and returns columns, rows and rowsAffected; changes receives the same count. With
// authorize set, the statement runs under the authorizer and is cached. Otherwise it is prepared
// fresh and finalized afterwards.
json ServiceDatabase::runStatement(const std::string& sql, const json& params, bool wantRows, bool authorize,
                                   std::int64_t& changes)
{
    // Turns the authorizer on for this call only and clears the flag on every exit, including
    // thrown errors, so exec() calls made afterwards run unfiltered.
    struct Guard {
        bool& flag;
        Guard(bool& f, bool on) : flag(f) { flag = on; }
        ~Guard() { flag = false; }
    } guard(m_authorizing, authorize);

    // Client statements repeat (an upload sends the same texts row after row), so they are kept
    // prepared; their authorisation was checked when they were prepared, and SQLite prepares them
    // again, under the same authorizer, when the schema changes.
    CachedStatement st(authorize ? &m_statements : nullptr, sql);
    if (!st.get()) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()),
                                          authorize ? SQLITE_PREPARE_PERSISTENT : 0, &raw, &tail);
        Stmt fresh(raw);
        if (rc != SQLITE_OK) {
            const int code = sqlite3_errcode(m_db);
            const std::string msg = sqlite3_errmsg(m_db);
            // A statement the authorizer denied fails to prepare with SQLITE_AUTH, which becomes
            // 403. Any other prepare error is 400.
            if (code == SQLITE_AUTH)
                throw ServiceError(403, "Anweisung nicht erlaubt: " + msg);
            throw ServiceError(400, "Fehler in der Anweisung: " + msg);
        }
        // Text with only blanks or comments prepares to no statement. The empty object lets
        // execute() fill in an empty result.
        if (!fresh)
            return json::object();
        // Only the first statement of the text is prepared and run, so client text may hold
        // nothing after it except blanks and semicolons.
        if (authorize && tail && std::string(tail).find_first_not_of(" \t\r\n;") != std::string::npos)
            throw ServiceError(400, "Nur eine Anweisung je Teil erlaubt");
        // EXPLAIN forms are refused for client statements.
        if (authorize && sqlite3_stmt_isexplain(fresh.get()))
            throw ServiceError(403, "Anweisung nicht erlaubt");
        st.take(fresh.release());
    }

    // The request's parameters by lower-case name, the last of two equal names winning.
    std::unordered_map<std::string, const json*> byName;
    if (params.is_array()) {
        for (const auto& p : params) {
            if (p.is_object() && p.contains("name") && p["name"].is_string()) {
                std::string n = p["name"].get<std::string>();
                // The leading ':' on the request side is optional, so ':Id' and 'Id' name the same
                // parameter.
                if (!n.empty() && n[0] == ':')
                    n.erase(0, 1);
                byName[lower(std::move(n))] = &p;
            }
        }
    }
    // SQLite finds a parameter's name by walking its list: with hundreds of parameters (blocks of
    // records) the names are read once per statement text and kept.
    auto names = m_parameterNames.find(sql);
    if (names == m_parameterNames.end()) {
        std::vector<std::string> list;
        const int count = sqlite3_bind_parameter_count(st.get());
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(st.get(), i);
            list.push_back(name ? name : "");
        }
        // Bounded like the statement cache: at 256 texts the whole map is cleared.
        if (m_parameterNames.size() >= 256)
            m_parameterNames.clear();
        names = m_parameterNames.emplace(sql, std::move(list)).first;
    }
    const std::vector<std::string> parameterNames = names->second;
    for (std::size_t i = 0; i < parameterNames.size(); ++i) {
        const std::string& name = parameterNames[i];
        // Every placeholder must be named with ':' or '@'. A bare '?' gives an empty name, and
        // '?1' or '$x' do not start with either prefix, so all of these are refused.
        if (name.empty() || (name[0] != ':' && name[0] != '@'))
            throw ServiceError(400, "Nur benannte Parameter (:Name) sind erlaubt");
        // The prefix is dropped and the rest is lower-cased, so SQL '@Id' matches request ':id'.
        // Request parameters the statement does not use are ignored, and each statement of a batch
        // picks its own from the same list.
        const auto found = byName.find(lower(name.substr(1)));
        const json* p = found == byName.end() ? nullptr : found->second;
        if (!p)
            throw ServiceError(400, "Parameter '" + name.substr(1) + "' fehlt");
        bindParam(st.get(), static_cast<int>(i) + 1, *p);
    }

    const int cols = sqlite3_column_count(st.get());
    json columns = json::array();
    json rows = json::array();
    std::vector<const char*> types(static_cast<size_t>(cols), nullptr);
    for (;;) {
        // Every row is stepped even when rows are not wanted, so a write runs to completion and
        // its errors surface.
        const int step = sqlite3_step(st.get());
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            const std::string msg = sqlite3_errmsg(m_db);
            if (step == SQLITE_AUTH)
                throw ServiceError(403, "Anweisung nicht erlaubt: " + msg);
            // Constraint violations become 409, authorisation failures at run time stay 403, and
            // every other failure is 400.
            throw ServiceError(step == SQLITE_CONSTRAINT ? 409 : 400, "Fehler beim Ausführen: " + msg);
        }
        if (!wantRows)
            continue;
        json row = json::array();
        for (int c = 0; c < cols; ++c) {
            const int storage = sqlite3_column_type(st.get(), c);
            // A column's protocol type is fixed by the first row with a non-NULL value, or by its
            // declared type, and is kept for later rows. Example: an expression column that is
            // NULL in row 1 and 5 in row 2 is typed int64 from row 2.
            if (!types[static_cast<size_t>(c)] && (storage != SQLITE_NULL || sqlite3_column_decltype(st.get(), c)))
                types[static_cast<size_t>(c)] = protocolType(sqlite3_column_decltype(st.get(), c), storage);
            const bool isBool = types[static_cast<size_t>(c)] && std::string(types[static_cast<size_t>(c)]) == "bool";
            switch (storage) {
            case SQLITE_NULL: row.push_back(nullptr); break;
            case SQLITE_INTEGER:
                // Integers in a bool column are sent as JSON true or false, and any non-zero value
                // is true.
                if (isBool)
                    row.push_back(sqlite3_column_int64(st.get(), c) != 0);
                else
                    row.push_back(static_cast<std::int64_t>(sqlite3_column_int64(st.get(), c)));
                break;
            case SQLITE_FLOAT: row.push_back(sqlite3_column_double(st.get(), c)); break;
            case SQLITE_BLOB: {
                const QByteArray b(static_cast<const char*>(sqlite3_column_blob(st.get(), c)), sqlite3_column_bytes(st.get(), c));
                // Blobs go out base64-encoded, the same form bindParam accepts.
                row.push_back(b.toBase64().toStdString());
                break;
            }
            default:
                // Text is copied with its byte count, so embedded NUL bytes survive.
                row.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), c)),
                                          static_cast<size_t>(sqlite3_column_bytes(st.get(), c))));
            }
        }
        rows.push_back(std::move(row));
    }
    // sqlite3_changes64 keeps the count of the last write, so a read-only statement reports 0
    // rather than a stale number.
    changes = sqlite3_stmt_readonly(st.get()) ? 0 : sqlite3_changes64(m_db);
    for (int c = 0; c < cols; ++c) {
        // A column never seen with a value falls back to its declared type, or to text for an
        // expression.
        const char* t = types[static_cast<size_t>(c)] ? types[static_cast<size_t>(c)]
                                                       : protocolType(sqlite3_column_decltype(st.get(), c), SQLITE_NULL);
        columns.push_back({{"name", sqlite3_column_name(st.get(), c)}, {"type", t}});
    }
    json out;
    out["columns"] = wantRows ? std::move(columns) : json::array();
    out["rows"] = std::move(rows);
    out["rowsAffected"] = changes;
    return out;
}

// Validates the request, translates its text into one or more SQLite statements and runs them all
// under the authorizer with the same parameter list. Mode 'open' returns the last statement's
// rows, and 'execute' returns only the count. rowsAffected is the sum over all statements.
json ServiceDatabase::execute(const json& request)
{
    if (!request.is_object() || !request.contains("sql") || !request["sql"].is_string())
        throw ServiceError(400, "Anfrage ohne Anweisung");
    // mode defaults to 'open', and params default to an empty list.
    const std::string mode = request.value("mode", std::string("open"));
    if (mode != "open" && mode != "execute")
        throw ServiceError(400, "Unbekannter Modus: " + mode);
    const json params = request.contains("params") ? request["params"] : json::array();
    if (!params.is_array())
        throw ServiceError(400, "Parameter sind keine Liste");

    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_db)
        throw ServiceError(503, "Datenbank nicht geöffnet");
    const std::string& text = request["sql"].get_ref<const std::string&>();
    // Translations are cached by the exact request text, and the cache is cleared whole at 256
    // entries. A text that fails to translate is not cached, so it fails again on the next
    // request.
    auto known = m_translations.find(text);
    if (known == m_translations.end()) {
        std::vector<std::string> translated;
        try {
            translated = SqlDialect::translate(text);
        } catch (const DialectError& e) {
            throw ServiceError(400, std::string("Fehler in der Anweisung: ") + e.what());
        }
        if (m_translations.size() >= 256)
            m_translations.clear();
        known = m_translations.emplace(text, std::move(translated)).first;
    }
    const std::vector<std::string> statements = known->second;
    // A batch is one unit: it fails as a whole.
    const bool batch = statements.size() > 1;
    // SAVEPOINT works both inside and outside an open transaction, so a failing batch undoes only
    // its own statements. It runs through exec() while the authorizer is idle; the authorizer
    // would deny savepoints.
    if (batch)
        exec("SAVEPOINT batch");
    try {
        json last;
        std::int64_t total = 0;
        for (const auto& sql : statements) {
            std::int64_t changes = 0;
            last = runStatement(sql, params, mode == "open", true, changes);
            total += changes;
        }
        if (batch)
            exec("RELEASE batch");
        // When the last statement was empty text, its empty object gets the standard empty shape.
        // Example: an UPDATE of 3 rows followed by an INSERT of 1 returns the INSERT's empty
        // columns and rows with rowsAffected 4.
        if (last.is_null() || !last.contains("rows"))
            last = {{"columns", json::array()}, {"rows", json::array()}, {"rowsAffected", 0}};
        last["rowsAffected"] = total;
        if (mode == "execute")
            last["columns"] = json::array();
        return last;
    } catch (...) {
        if (batch) {
            // ROLLBACK TO leaves the savepoint open, so RELEASE follows to remove it. Errors from
            // both are ignored, because the original exception is rethrown.
            sqlite3_exec(m_db, "ROLLBACK TO batch", nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, "RELEASE batch", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

// Runs admin text of any number of statements without the authorizer and without caching, and
// returns the last statement's result, or an empty result when there is none. Each statement is
// prepared only to find where it ends; runStatement then runs its own text.
json ServiceDatabase::adminQuery(const std::string& sql)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_db)
        throw ServiceError(503, "Datenbank nicht geöffnet");
    json last = {{"columns", json::array()}, {"rows", json::array()}, {"rowsAffected", 0}};
    const char* rest = sql.c_str();
    while (rest && *rest) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(m_db, rest, -1, &raw, &tail) != SQLITE_OK)
            throw ServiceError(400, sqlite3_errmsg(m_db));
        Stmt st(raw);
        rest = tail;
        // Blanks or comments between statements prepare to null and are skipped.
        if (!st)
            continue;
        const std::string one = sqlite3_sql(st.get());
        // Finalized before runStatement prepares the same text again.
        st.reset();
        std::int64_t changes = 0;
        last = runStatement(one, json::array(), true, false, changes);
    }
    return last;
}

// Numbers the records in each listed table whose id is zero, negative or NULL, and carries each
// new id over to the link rows that still name the old one. It then marks every row of both tables
// as the server's own. Everything runs in one transaction, and any failure rolls back and
// rethrows. Returns how many records were numbered.
int ServiceDatabase::runBackOffice()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_db)
        throw ServiceError(503, "Datenbank nicht geöffnet");
    static const RecordIdentity::LinkNamen kinds[] = {
        {"Moravel_Team", "MVT_ZER_ID", "Z_Erfassung", "ZER_ID", "ZER_ERFDAT", "ZER_ERFUSER"},
        {"Moravel_TeamZPZ", "MVT_ZPZ_ID", "Z_PRAESENZZEIT", "ZPZ_ID", "ZPZ_ERFDAT", "ZPZ_ERFUSER"},
    };
    int renumbered = 0;
    exec("BEGIN");
    try {
        for (const auto& k : kinds) {
            const std::string t = k.tabelle;
            const std::string id = k.id;
            sqlite3_stmt* raw = nullptr;
            // Candidates are taken in rowid order, so the numbering is repeatable.
            sqlite3_prepare_v2(m_db, ("SELECT rowid, Mandant_ID, " + id + ", MobileID, " + k.erfdat + ", coalesce(" + k.erfuser +
                                      ", '') FROM " + t + " WHERE " + id + " <= 0 OR " + id + " IS NULL ORDER BY rowid").c_str(),
                               -1, &raw, nullptr);
            Stmt sel(raw);
            struct Row { std::int64_t rowid, tenant, oldId, mobileId; std::string erfdat, erfuser; };
            const auto text = [](sqlite3_stmt* st, int i) {
                const unsigned char* v = sqlite3_column_text(st, i);
                // NULL columns read as empty text. A NULL id reads as 0 through
                // sqlite3_column_int64.
                return v ? std::string(reinterpret_cast<const char*>(v)) : std::string();
            };
            std::vector<Row> rows;
            while (sel && sqlite3_step(sel.get()) == SQLITE_ROW)
                rows.push_back({sqlite3_column_int64(sel.get(), 0), sqlite3_column_int64(sel.get(), 1),
                                sqlite3_column_int64(sel.get(), 2), sqlite3_column_int64(sel.get(), 3), text(sel.get(), 4),
                                text(sel.get(), 5)});
            // All candidates are read and the select is finalized before the first update, so
            // renumbering cannot disturb the scan in progress.
            sel.reset();
            // Team links of the uploaded record still name its local id; so may links of another
            // user's group that share it. A link takes the id of the record it names, by the rule
            // the devices go by.
            raw = nullptr;
            // ?1 is the new id, ?2 the tenant, ?3 the old id and ?4 the mobile id; ?5 and ?6 are
            // the record's entry date and user for the RecordIdentity condition. '?3 <= 0' leaves
            // alone links that already carry a positive id.
            sqlite3_prepare_v2(m_db, (std::string("UPDATE ") + k.links + " SET " + k.linkId + " = ?1 WHERE rowid IN (SELECT l.rowid FROM " +
                                      k.links + " l WHERE l.Mandant_ID = ?2 AND l." + k.linkId + " = ?3 AND ?3 <= 0 AND l.MVT_MobileID = ?4 AND " +
                                      RecordIdentity::linkNenntUngenummerten(k, QStringLiteral("?5"), QStringLiteral("?6")).toStdString() + ")")
                                         .c_str(),
                               -1, &raw, nullptr);
            Stmt links(raw);
            if (!links)
                throw ServiceError(500, sqlite3_errmsg(m_db));
            for (const Row& r : rows) {
                // The next id is max + 1, read afresh for each record, so the ids follow one
                // another. Example: max 41 and two unnumbered rows give 42 and 43, and an empty
                // table starts at 1.
                std::int64_t next = 1;
                {
                    sqlite3_stmt* m = nullptr;
                    sqlite3_prepare_v2(m_db, ("SELECT coalesce(max(" + id + "), 0) + 1 FROM " + t).c_str(), -1, &m, nullptr);
                    Stmt mx(m);
                    if (mx && sqlite3_step(mx.get()) == SQLITE_ROW)
                        next = std::max<std::int64_t>(1, sqlite3_column_int64(mx.get(), 0));
                }
                exec("UPDATE " + t + " SET " + id + " = " + std::to_string(next) + " WHERE rowid = " +
                     std::to_string(r.rowid));
                sqlite3_bind_int64(links.get(), 1, next);
                sqlite3_bind_int64(links.get(), 2, r.tenant);
                sqlite3_bind_int64(links.get(), 3, r.oldId);
                sqlite3_bind_int64(links.get(), 4, r.mobileId);
                // An empty entry date binds NULL. The user was already coalesced to '' in the
                // select.
                if (r.erfdat.empty())
                    sqlite3_bind_null(links.get(), 5);
                else
                    sqlite3_bind_text(links.get(), 5, r.erfdat.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(links.get(), 6, r.erfuser.c_str(), -1, SQLITE_TRANSIENT);
                const int rc = sqlite3_step(links.get());
                // Reset so the same prepared update can run for the next record.
                sqlite3_reset(links.get());
                if (rc != SQLITE_DONE)
                    throw ServiceError(500, sqlite3_errmsg(m_db));
                ++renumbered;
            }
            // The office has taken the uploaded state over: the devices read it back as the
            // server's own (Owner 0).
            exec("UPDATE " + t + " SET Owner = 0 WHERE Owner <> 0");
            exec(std::string("UPDATE ") + k.links + " SET Owner = 0 WHERE Owner <> 0");
        }
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return renumbered;
}

// Inserts count generated rows into a known table (views are refused) in one statement and returns
// how many were inserted. Each column takes the caller's SQL expression from values. Failing that,
// Mandant_ID takes tenant, the second column and key columns take first+i, marker columns take 0,
// and other columns get a value by kind. Server-maintained and identity columns are left to the
// database.
int ServiceDatabase::fill(const std::string& table, int count, int first, int tenant, const json& values)
{
    const RemoteTableDef* t = findRemoteTable(QString::fromStdString(table));
    if (!t || t->isView())
        throw ServiceError(400, "Unbekannte Tabelle: " + table);
    if (count < 1 || count > 1000000)
        throw ServiceError(400, "count: 1 to 1000000");
    if (!values.is_object())
        throw ServiceError(400, "values: an object of column -> SQL expression");
    auto quote = [](const QString& name) { return "\"" + name.toStdString() + "\""; };
    static const QStringList markers{"Owner", "geloescht", "VonIstNULL", "BisIstNULL", "StdIstNULL",
                                     "FlagGeloescht", "MobileID", "gesperrt", "komplett"};
    // Example: first 100 and count 3 give ids 100, 101 and 102, and a text key column gets them
    // cast to text.
    const std::string id = "(" + std::to_string(first) + " + n.i)";
    std::vector<std::string> names, exprs;
    for (size_t k = 0; k < t->columns.size(); ++k) {
        const RemoteColumnDef& c = t->columns[k];
        if (c.has(RemoteColumnFlag::ServerMaintained) || c.has(RemoteColumnFlag::Identity))
            continue;
        const std::string name = c.name.toStdString();
        std::string e;
        // Caller expressions go into the statement text as given, so they must be SQL.
        if (values.contains(name)) {
            if (!values[name].is_string())
                throw ServiceError(400, "values: expressions are texts");
            e = values[name].get<std::string>();
        } else if (c.name == QLatin1String("Mandant_ID")) {
            e = std::to_string(tenant);
        } else if (k == 1 || t->key.contains(c.name)) {
            // k == 1 is the second column of the table definition, which is filled like a key.
            e = (c.kind == RemoteKind::Int || c.kind == RemoteKind::Int64) ? id : "CAST(" + id + " AS TEXT)";
        } else if (markers.contains(c.name, Qt::CaseInsensitive)) {
            e = "0";
        } else {
            switch (c.kind) {
            // Filler values vary with i. An Int column cycles through 0 to 6, and a Num column
            // steps by 0.25 and wraps every 100 rows (i = 5 gives 1.25). Text columns read as the
            // column name, a blank and the id, and a Guid column prints the id as eight hex digits
            // in its first group.
            case RemoteKind::Int: e = "(n.i % 7)"; break;
            case RemoteKind::Int64:
            case RemoteKind::Colour: e = id; break;
            case RemoteKind::Num: e = "((n.i % 100) * 0.25)"; break;
            case RemoteKind::Dt: e = "strftime('%Y-%m-%d %H:%M:%f', '2026-01-01', '+' || (n.i % 365) || ' days')"; break;
            case RemoteKind::Txt:
            case RemoteKind::Enc: e = "'" + name + " ' || " + id; break;
            case RemoteKind::Bool: e = "0"; break;
            case RemoteKind::Guid: e = "printf('{%08X-0000-4000-8000-000000000000}', " + id + ")"; break;
            }
        }
        names.push_back(quote(c.name));
        exprs.push_back(e);
    }
    std::string cols, sel;
    for (size_t k = 0; k < names.size(); ++k) {
        cols += (k ? ", " : "") + names[k];
        sel += (k ? ", " : "") + exprs[k];
    }
    // n(i) counts up while i + 1 < count, so it yields exactly count rows. The insert is one
    // statement, so it succeeds or fails as a whole.
    const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                            std::to_string(count) + ") INSERT INTO " + quote(t->name) + " (" + cols + ") SELECT " + sel +
                            " FROM n";
    // The statement text is built without the lock; only running it needs the connection.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_db)
        throw ServiceError(503, "Datenbank nicht geöffnet");
    std::int64_t changes = 0;
    // Runs without the authorizer and uncached, and the change count is the number of rows
    // inserted.
    runStatement(sql, json::array(), false, false, changes);
    return static_cast<int>(changes);
}
