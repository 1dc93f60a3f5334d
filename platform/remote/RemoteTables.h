#pragma once
// The tenant's remote database as the client and the reference service both see it: every remote
// table and view with its columns, the kind of each column (how it is bound and read, whether it
// travels enciphered), the type codes of the change view, and the server-side SQLite schema.
// The client's synchronisation statements and the service are written against this one list.

#include <QString>
#include <QStringList>

#include <vector>

enum class RemoteKind {
    Int,    // 32-bit whole number
    Int64,  // 64-bit whole number
    Num,    // floating-point number
    Dt,     // date-time
    Txt,    // text in clear
    Enc,    // text enciphered with the tenant's key set; the local copy holds clear text
    Bool,   // Boolean
    Guid,   // braced 38-character GUID text
    Colour  // unsigned 32-bit colour value
};

namespace RemoteColumnFlag {
enum : unsigned {
    None = 0,
    ReadOnly = 1,          // downloaded, never written by the client
    WriteOnly = 2,         // written by the client, never read back
    LongText = 4,          // a long text (bound as a wide memo)
    ReadAsText = 8,        // the client reads this number as text
    ServerMaintained = 16, // kept by the server (change stamp); the client never writes it
    Identity = 32,         // assigned by the server on insert; the client never names it
};
}

struct RemoteColumnDef {
    QString name;      // remote name
    RemoteKind kind;
    unsigned flags = RemoteColumnFlag::None;
    QString localName; // local column name when it differs from the remote one; empty: the same

    bool enciphered() const { return kind == RemoteKind::Enc; }
    bool has(unsigned flag) const { return (flags & flag) != 0; }
    const QString& local() const { return localName.isEmpty() ? name : localName; }
};

struct RemoteTableDef {
    QString name;
    std::vector<RemoteColumnDef> columns; // Mandant_ID first, then in the statements' order
    QStringList key;                      // the server's key; empty: none (rowid only)
    QString changeCode;                   // type code in the change view; empty: not listed there
    QString viewSql;                      // for a view: its SELECT; empty for a table

    bool isView() const { return !viewSql.isEmpty(); }
};

struct RemoteChangeCode {
    QString code;
    QString table;
    bool testedByClient; // the client looks for this code; other codes only count as progress
};

// The collation of the service's text and GUID columns: case-blind and ignoring trailing blanks,
// as the tenant's server compares. The service registers it under this name.
inline constexpr const char* RemoteTextCollation = "RTRIMNOCASE";

// The name of the change view and of the planning key view.
inline constexpr const char* RemoteChangeView = "Moravel_union_AlleMutTimeStamp";
inline constexpr const char* RemotePlanningKeysView = "Planung_AlleGuids";

// Tables first (tenant state, master data in download order, materials, team links, records,
// photos, dumps, planning), then the two views.
const std::vector<RemoteTableDef>& remoteTables();

// Table or view by name, without regard to case; nullptr when unknown.
const RemoteTableDef* findRemoteTable(const QString& name);
const RemoteColumnDef* findRemoteColumn(const RemoteTableDef& table, const QString& name);

// The change view's type codes in download order; the codes the client tests come first.
const std::vector<RemoteChangeCode>& remoteChangeCodes();

// Column names in order, and those that travel enciphered.
QStringList remoteColumnNames(const RemoteTableDef& table);
QStringList remoteEncipheredColumns(const RemoteTableDef& table);

// True when the table is downloaded by change stamp (it has MUTTimeStamp and FlagGeloescht).
bool remoteHasChangeStamp(const RemoteTableDef& table);

// The protocol's parameter and answer type of a kind: int, int64, float, text, datetime, bool, guid.
QString remoteWireType(RemoteKind kind);

// The statements that create the server's schema on SQLite: every table, then the views.
// Text and GUID columns use the given collation, which the caller must have registered.
QStringList remoteServerSchemaSql(const QString& collation = QString::fromLatin1(RemoteTextCollation));
