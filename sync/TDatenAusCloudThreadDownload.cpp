// The bookkeeping every download shares: the per-table stamp and restart flag in SyncFortschritt,
// the page loop, and the binding of a remote row to a local statement.
//
// A table is fetched in pages of at most 2000 rows after the stamp of the last row stored. A page
// with rows is always followed by another one that starts strictly after the last stored stamp;
// only an empty page, the row limit of the run or termination end the loop. The local statement
// holds the file only while a page's rows are stored: it is let go before the next page is asked
// for and before every report, since a report waits for the window, which may need the file.

#include "DownloadSupport.h"
#include "FailureText.h"

#include "DbError.h"
#include "LocalSchema.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteDataset.h"

#include <QSet>
#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <utility>
#include <vector>

TDateTime TDatenAusCloudThread::GibTabellenZeitstempel(const QString& tabName)
{
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select ZeitStempel from SyncFortschritt  Where TabellenName = :TabName and Mandant_ID = ")
                  + QString::number(FmandantID));
        q->paramByName(QStringLiteral("TabName")).setAsString(tabName);
        q->open();
        if (q->eof())
            return CloudThread::StartDerZeit;
        return TextZuDatum(q->fieldByName(QStringLiteral("ZeitStempel")).asString(), CloudThread::StartDerZeit);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::GibTabellenZeitstempel: fehlgeschlagen, es gilt CloudThread::StartDerZeit"));
        // Unreadable: the table starts again from the beginning, which stores nothing twice.
        return CloudThread::StartDerZeit;
    }
}

void TDatenAusCloudThread::SchreibeTabellenZeitstempel(const QString& tabName, TDateTime stamp)
{
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" INSERT OR REPLACE INTO SyncFortschritt  ( Mandant_ID, TabellenName,  ZeitStempel) VALUES  (:Mandant_ID, :TabellenName,  :ZeitStempel )"));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FmandantID);
        q->paramByName(QStringLiteral("TabellenName")).setAsString(tabName);
        q->paramByName(QStringLiteral("ZeitStempel")).setAsString(DatumZuText(stamp));
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SchreibeTabellenZeitstempel: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
}

void TDatenAusCloudThread::SetzeTabellenNeustart(const QString& tabName, bool istNeustart)
{
    if (FbIstNeustart)
        InternalSchreibeINT(QStringLiteral("BinAmSynchen"), 1);
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" Update SyncFortschritt  set IstNeustart = :istNeustart  Where mandant_ID = :Mandant_ID and TabellenName =:TabellenName"));
        q->paramByName(QStringLiteral("istNeustart")).setAsInteger(istNeustart ? 1 : 0);
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FmandantID);
        q->paramByName(QStringLiteral("TabellenName")).setAsString(tabName);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SetzeTabellenNeustart: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
}

void TDatenAusCloudThread::SchreibeNeustartNachZaehler(const QString& tabName)
{
    if (FZaehlerSyncAnzahl > MaxSyncZeilenProLauf) {
        SetzeTabellenNeustart(tabName, true);
        MeldeNeustart();
    } else {
        SetzeTabellenNeustart(tabName, false);
    }
}

// ---- rows kept apart ----
//
// A downloaded row the device refused does not hold its table's stamp: the stamp goes on past it,
// so the rows after it come and every run gets further, even where more rows follow than one run
// takes. The refused row is kept apart instead, under its key with its own stamp, as a row of
// SyncFortschritt named after the table's download and the key, so it outlives the program, and
// it is asked for again by that stamp once its pause is over. A change on the server gives the row
// a later stamp, so it then comes with the pages as any other row.

namespace {
const QString kBeiseite = QStringLiteral(" (Download) ");
}

QString TDatenAusCloudThread::ZurueckgestellteZeileName(const QString& stampName, const QString& schluessel)
{
    return stampName + kBeiseite + schluessel;
}

std::vector<TDatenAusCloudThread::ZurueckgestellteZeile> TDatenAusCloudThread::ZurueckgestellteZeilen(const QString& stampName)
{
    std::vector<ZurueckgestellteZeile> out;
    auto q = NeueLokaleQuery();
    const QString prefix = stampName.isEmpty() ? QString() : stampName + kBeiseite;
    q->setSql(QStringLiteral(" select TabellenName, ZeitStempel from SyncFortschritt  Where Mandant_ID = :Mandant_ID ")
              + (prefix.isEmpty() ? QStringLiteral(" and instr(TabellenName, :Teil) > 0 ")
                                  : QStringLiteral(" and substr(TabellenName, 1, length(:Teil)) = :Teil ")));
    q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FmandantID);
    q->paramByName(QStringLiteral("Teil")).setAsString(prefix.isEmpty() ? kBeiseite : prefix);
    q->open();
    for (; !q->eof(); q->next()) {
        const QString name = q->field(0).asString();
        const qsizetype at = name.indexOf(kBeiseite);
        if (at <= 0)
            continue;
        out.push_back({name.left(at), name.mid(at + kBeiseite.size()), TextZuDatum(q->field(1).asString(), CloudThread::StartDerZeit)});
    }
    return out;
}

void TDatenAusCloudThread::MerkeZurueckgestellteZeile(const QString& stampName, const QString& schluessel, TDateTime stamp)
{
    // Not caught: a row that cannot be kept apart must hold the table's stamp, so the download
    // ends with the stamp where it was.
    auto q = NeueLokaleQuery();
    q->setSql(QStringLiteral(" INSERT OR REPLACE INTO SyncFortschritt  ( Mandant_ID, TabellenName,  ZeitStempel) VALUES  (:Mandant_ID, :TabellenName,  :ZeitStempel )"));
    q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FmandantID);
    q->paramByName(QStringLiteral("TabellenName")).setAsString(ZurueckgestellteZeileName(stampName, schluessel));
    q->paramByName(QStringLiteral("ZeitStempel")).setAsString(DatumZuText(stamp));
    q->execSql();
}

void TDatenAusCloudThread::VergissZurueckgestellteZeile(const QString& stampName, const QString& schluessel)
{
    ZeileGelungen(DownloadTabelle(stampName), schluessel);
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" delete from SyncFortschritt  Where Mandant_ID = :Mandant_ID and TabellenName = :TabellenName "));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FmandantID);
        q->paramByName(QStringLiteral("TabellenName")).setAsString(ZurueckgestellteZeileName(stampName, schluessel));
        q->execSql();
    } catch (const std::exception&) {
        // Left: the row is asked for once more by its stamp, which stores nothing twice.
    }
}

TDatenAusCloudThread::ZeilenErgebnis TDatenAusCloudThread::SpeichereZeile(const RemoteDataset& row, const TableDownload& d,
                                                                         CloudThread::TMeineFDQuery& local, TDateTime rowStamp,
                                                                         std::map<QString, TDateTime>& beiseite, bool hatPausen)
{
    const QString pausen = DownloadTabelle(d.name);
    QString schluessel;
    auto key = [&]() -> const QString& {
        if (schluessel.isEmpty())
            schluessel = ZeilenSchluessel(FmandantID, DownloadRows::rowKey(row, d.localTable));
        return schluessel;
    };
    // A row refused before waits for its own pause, also when the server changed it meanwhile.
    if (!hatPausen || !ZeileWartet(FmandantID, pausen, key())) {
        try {
            if (!d.storeRow(row, local))
                return ZeilenErgebnis::Abgebrochen;
            if (hatPausen) {
                ZeileGelungen(pausen, key());
                if (beiseite.erase(key()))
                    VergissZurueckgestellteZeile(d.name, key());
            }
            return ZeilenErgebnis::Gespeichert;
        } catch (const DbError& e) {
            // A store that cannot work at all (file busy, disk full) must not skip rows: that
            // ends the download with the table's stamp where it was.
            if (!DownloadRows::refusesRow(e))
                throw;
            ZeileZurueckstellen(pausen, key(), QStringLiteral("vom Gerät nicht übernommen"), e.message());
        }
    }
    MerkeZurueckgestellteZeile(d.name, key(), rowStamp);
    beiseite[key()] = rowStamp;
    // The device keeps its copy of the row until the server sends one it can store or deletes
    // it: a full resynchronisation's mark on it goes.
    bool geloescht = false;
    try {
        geloescht = row.field(QStringLiteral("FlagGeloescht")).asBoolean();
    } catch (const std::exception&) {
    }
    if (!geloescht) {
        try {
            DownloadRows::keepLocalRow(row, d.localTable, FmandantID, local);
        } catch (const DbError& keep) {
            if (!DownloadRows::refusesRow(keep))
                throw;
        }
    }
    return ZeilenErgebnis::Zurueckgestellt;
}

void TDatenAusCloudThread::LadeZurueckgestellteZeilen(RemoteDataset& remote, const TableDownload& d,
                                                      std::map<QString, TDateTime>& beiseite)
{
    const QString pausen = DownloadTabelle(d.name);
    std::vector<std::pair<QString, TDateTime>> faellig;
    for (const auto& [schluessel, stamp] : beiseite)
        if (!ZeileWartet(FmandantID, pausen, schluessel))
            faellig.push_back({schluessel, stamp});
    for (const auto& [schluessel, stamp] : faellig) {
        if (Terminated())
            return;
        remote.setSql(DownloadRows::zeileSql(d.pageSql));
        remote.clearParams();
        remote.setInt(QStringLiteral("Mandant_ID"), FmandantID);
        remote.setDateTime(QStringLiteral("MUTTimeStamp"), stamp);
        bool gekommen = false, abgebrochen = false;
        try {
            remote.open();
            auto local = NeueLokaleQuery();
            for (; !remote.eof() && !Terminated(); remote.next()) {
                if (ZeilenSchluessel(FmandantID, DownloadRows::rowKey(remote, d.localTable)) != schluessel)
                    continue; // another row of the same stamp came with the pages
                gekommen = true;
                abgebrochen = SpeichereZeile(remote, d, *local, stamp, beiseite, true) == ZeilenErgebnis::Abgebrochen;
                if (abgebrochen)
                    break;
            }
        } catch (const DbError&) {
            throw;
        } catch (const std::exception& e) {
            remote.close();
            if (d.endRunOnPageFailure)
                throw;
            // The rows kept apart wait for the next attempt of the download.
            MerkeSchrittFehler(QStringLiteral("%1: %2").arg(d.name, FailureText::forLog(e)));
            return;
        }
        remote.close();
        // Not under its stamp any more: changed or deleted on the server since, so it comes (or
        // came) with the pages after the table's stamp.
        if (!gekommen && !abgebrochen && !Terminated()) {
            beiseite.erase(schluessel);
            VergissZurueckgestellteZeile(d.name, schluessel);
        }
    }
}

bool TDatenAusCloudThread::BeginneTabelle(RemoteDataset& remote, const TableDownload& d, std::map<QString, TDateTime>& beiseite)
{
    const QString pausen = DownloadTabelle(d.name);
    beiseite.clear();
    for (const ZurueckgestellteZeile& z : ZurueckgestellteZeilen(d.name))
        beiseite[z.schluessel] = z.stempel;
    // A pause whose row is not kept apart (its bookkeeping went with a reset of the stamps) ends:
    // the row comes with the pages again.
    {
        QSet<QString> bleiben;
        for (const auto& b : beiseite)
            bleiben.insert(b.first);
        BeendeZeilenPausenAusser(pausen, bleiben);
    }
    LadeZurueckgestellteZeilen(remote, d, beiseite);
    return HatZeilenPausen(pausen) || !beiseite.empty();
}

TDateTime TDatenAusCloudThread::LadeSeiten(RemoteDataset& remote, const TableDownload& d, TDateTime stamp)
{
    // A row the device cannot take waits alone with its own pause, kept apart from the table's
    // stamp (see above): the rest of the table is stored, and the stamp goes on past it. The stamp
    // never passes a row that was neither stored nor kept apart: a run that ends in the middle of
    // a row (terminated, the store failed) keeps the stamp of the row before it.
    std::map<QString, TDateTime> beiseite;
    const bool hatPausen = BeginneTabelle(remote, d, beiseite);
    bool more = true;
    while (more && !Terminated()) {
        more = false;
        remote.setSql(d.pageSql);
        remote.clearParams();
        remote.setInt(QStringLiteral("Mandant_ID"), FmandantID);
        remote.setDateTime(QStringLiteral("MUTTimeStamp"), stamp);
        try {
            remote.open();
        } catch (const std::exception& e) {
            if (d.endRunOnPageFailure)
                throw;
            // Nothing of this page was stored: the table ends at the stamp reached, in a download
            // that did not come whole; it waits as a failed step, so the rest comes with its next
            // attempt.
            MerkeSchrittFehler(QStringLiteral("%1: %2").arg(d.name, DbError::logText(e)));
            break;
        }
        std::unique_ptr<CloudThread::TMeineFDQuery> local;
        std::chrono::steady_clock::time_point haltSeit;
        int stored = 0;
        try {
            for (; !remote.eof() && !Terminated(); remote.next()) {
                // Read before the row is stored, so a row without its stamp fails as a page.
                const TDateTime rowStamp = remote.field(QStringLiteral("MUTTimeStamp")).asDateTime();
                if (!local) {
                    local = NeueLokaleQuery();
                    haltSeit = std::chrono::steady_clock::now();
                }
                if (SpeichereZeile(remote, d, *local, rowStamp, beiseite, hatPausen) == ZeilenErgebnis::Abgebrochen) {
                    // Terminated before the row was stored: it is not counted, and comes again.
                    more = false;
                    break;
                }
                ++FZaehlerSyncAnzahl;
                --FIFortschritt;
                if (FIFortschritt == FIFortschrittSTART - FortschrittSchritt) {
                    local.reset();
                    MeldeFortschritt(false);
                }
                if (FZaehlerSyncAnzahl > MaxSyncZeilenProLauf) {
                    // This row is stored but not counted in the stamp: the next run fetches it
                    // again and replaces it.
                    more = false;
                    break;
                }
                stamp = rowStamp;
                ++stored;
                more = true;
                // A short hold: the window may take the file between groups of rows, and between
                // single rows where each costs several statements.
                if (stored % ZeilenProHalt == 0 || std::chrono::steady_clock::now() - haltSeit > std::chrono::milliseconds(HaltMs))
                    local.reset();
            }
        } catch (const DbError&) {
            throw; // the local file itself failed: the run cannot go on
        } catch (const std::exception& e) {
            local.reset();
            remote.close();
            if (d.endRunOnPageFailure)
                throw;
            // Rows came before the failure: the page is asked for again after them. None came: the
            // table ends at the stamp reached, in a download that did not come whole.
            more = stored > 0;
            if (!more)
                MerkeSchrittFehler(QStringLiteral("%1: %2").arg(d.name, DbError::logText(e)));
            continue;
        }
        local.reset();
        remote.close();
    }
    return stamp;
}

// ---- rows ----

namespace DownloadRows {

void verweigere(const QString& grund)
{
    throw DbError::withReason(SQLITE_MISMATCH, grund);
}

namespace {
[[noreturn]] void zahlPasstNicht()
{
    verweigere(QStringLiteral("Eine Zahl der Zeile vom Server passt nicht in ihre Spalte."));
}
}

int ganzzahl(const RemoteField& f)
{
    const std::optional<int> v = f.asCheckedInteger();
    if (!v)
        zahlPasstNicht();
    return *v;
}

std::int64_t ganzzahl64(const RemoteField& f)
{
    const std::optional<std::int64_t> v = f.asCheckedInt64();
    if (!v)
        zahlPasstNicht();
    return *v;
}

double kommazahl(const RemoteField& f)
{
    const std::optional<double> v = f.asCheckedFloat();
    if (!v)
        zahlPasstNicht();
    return *v;
}

QString text(const QString& value)
{
    if (value.contains(QChar(u'\0')))
        verweigere(QStringLiteral("ein Text der Zeile enthält ein Nullzeichen, das das Gerät nicht speichern kann"));
    return value;
}

namespace {
std::vector<const ColumnDef*> keyColumns(const QString& localTable)
{
    std::vector<const ColumnDef*> out;
    if (const TableDef* t = findLocalTable(localTable))
        for (const ColumnDef& c : t->columns)
            if (c.primaryKey && c.name.compare(QLatin1String("Mandant_ID"), Qt::CaseInsensitive) != 0)
                out.push_back(&c);
    return out;
}

QString fieldText(const RemoteDataset& row, const QString& name)
{
    try {
        return row.field(name).asString();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("fieldText: fehlgeschlagen, es gilt QStringLiteral(\"?\")"));
        return QStringLiteral("?");
    }
}
}

QString zeileSql(const QString& pageSql)
{
    QString sql = pageSql;
    sql.replace(QStringLiteral("MUTTimeStamp > :MUTTimeStamp"), QStringLiteral("MUTTimeStamp = :MUTTimeStamp"));
    return sql;
}

QString rowKey(const RemoteDataset& row, const QString& localTable)
{
    QStringList parts;
    for (const ColumnDef* c : keyColumns(localTable))
        parts << c->name + QLatin1Char('=') + fieldText(row, c->name);
    return parts.join(QStringLiteral(", "));
}

void keepLocalRow(const RemoteDataset& row, const QString& localTable, int tenant, DbQuery& q)
{
    const TableDef* t = findLocalTable(localTable);
    const std::vector<const ColumnDef*> keys = keyColumns(localTable);
    if (!t || keys.empty() || !findLocalColumn(*t, QStringLiteral("FlagGeloescht")))
        return;
    QString sql = QStringLiteral(" update ") + t->name + QStringLiteral(" set FlagGeloescht = 0 where Mandant_ID = :Mandant_ID ");
    for (const ColumnDef* c : keys)
        sql += QStringLiteral(" and ") + c->name + QStringLiteral(" = :") + c->name;
    q.setSql(sql);
    q.paramByName(QStringLiteral("Mandant_ID")).setAsInteger(tenant);
    for (const ColumnDef* c : keys) {
        const QString v = fieldText(row, c->name);
        if (c->type.compare(QLatin1String("guid"), Qt::CaseInsensitive) == 0)
            q.paramByName(c->name).setAsGuid(v);
        else
            q.paramByName(c->name).setAsString(v);
    }
    q.execSql();
}

bool refusesRow(const DbError& e)
{
    switch (e.primaryCode()) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

std::vector<const RemoteColumnDef*> storedColumns(const RemoteTableDef& table)
{
    std::vector<const RemoteColumnDef*> out;
    for (const RemoteColumnDef& c : table.columns)
        if (!c.has(RemoteColumnFlag::ServerMaintained) && !c.has(RemoteColumnFlag::WriteOnly)
            && !c.has(RemoteColumnFlag::Identity))
            out.push_back(&c);
    return out;
}

namespace {
void columnLists(const std::vector<const RemoteColumnDef*>& columns, int namedInHead,
                 const std::vector<std::pair<QString, QString>>& fixed, QStringList& names, QStringList& values)
{
    auto literalOf = [&](const QString& name) -> const QString* {
        for (const auto& f : fixed)
            if (f.first.compare(name, Qt::CaseInsensitive) == 0)
                return &f.second;
        return nullptr;
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString& name = columns[i]->local();
        if (static_cast<int>(i) >= namedInHead)
            names << name;
        const QString* literal = literalOf(name);
        values << (literal ? *literal : QStringLiteral(":") + name);
    }
    for (const auto& f : fixed) {
        bool listed = false;
        for (const RemoteColumnDef* c : columns)
            listed = listed || c->local().compare(f.first, Qt::CaseInsensitive) == 0;
        if (!listed) {
            names << f.first;
            values << f.second;
        }
    }
}
}

QString insertSql(const QString& head, const std::vector<const RemoteColumnDef*>& columns, int namedInHead,
                  const std::vector<std::pair<QString, QString>>& fixed)
{
    QStringList names, values;
    columnLists(columns, namedInHead, fixed, names, values);
    return head + names.join(QStringLiteral(" , ")) + QStringLiteral(" ) VALUES ( ")
        + values.join(QStringLiteral(" , ")) + QStringLiteral(" ) ");
}

QString insertUnlessWaitingSql(const QString& localTable, const std::vector<const RemoteColumnDef*>& columns,
                               const std::vector<std::pair<QString, QString>>& fixed)
{
    QStringList names, values;
    columnLists(columns, 0, fixed, names, values);
    // The local row of the same key, as the insert would replace it; its key values are the
    // insert's own parameters, so the test and the store name one row.
    QString waiting = QStringLiteral(" SELECT 1 FROM ") + localTable + QStringLiteral(" WHERE Mandant_ID = :Mandant_ID ");
    for (const ColumnDef* c : keyColumns(localTable))
        waiting += QStringLiteral(" AND ") + c->name + QStringLiteral(" = :") + c->name;
    waiting += QStringLiteral(" AND Owner <> 0 ");
    return QStringLiteral(" INSERT OR REPLACE INTO ") + localTable + QStringLiteral(" ( ") + names.join(QStringLiteral(" , "))
        + QStringLiteral(" ) SELECT ") + values.join(QStringLiteral(" , ")) + QStringLiteral(" WHERE NOT EXISTS ( ") + waiting
        + QStringLiteral(" ) ");
}

void bind(const RemoteDataset& row, const std::vector<const RemoteColumnDef*>& columns, DbQuery& q,
          const TVerschluesseln& cipher)
{
    for (const RemoteColumnDef* c : columns) {
        const RemoteField f = row.field(c->name);
        DbParam& p = q.paramByName(c->local());
        if (c->has(RemoteColumnFlag::ReadAsText)) {
            p.setAsString(text(f.asString()));
            continue;
        }
        switch (c->kind) {
        case RemoteKind::Int:
            p.setAsInteger(ganzzahl(f));
            break;
        case RemoteKind::Int64:
        case RemoteKind::Colour:
            p.setAsLargeInt(ganzzahl64(f));
            break;
        case RemoteKind::Num:
            p.setAsFloat(kommazahl(f));
            break;
        case RemoteKind::Dt:
            p.setAsDateTime(f.asDateTime());
            break;
        case RemoteKind::Txt:
            p.setAsString(text(f.asString()));
            break;
        case RemoteKind::Enc:
            // Long texts stay Unicode: the local file stores UTF-16, so nothing is lost on the way.
            p.setAsString(text(cipher.Entschluesseln(f.asString())));
            break;
        case RemoteKind::Bool:
            p.setAsBoolean(f.asBoolean());
            break;
        case RemoteKind::Guid:
            // The server may hand a GUID back in another case or form; local keys are braced upper case.
            p.setAsGuid(f.asString());
            break;
        }
    }
}

}
