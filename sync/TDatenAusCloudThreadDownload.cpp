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
#include <optional>
#include <exception>
#include <sqlite3.h>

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

TDateTime TDatenAusCloudThread::LadeSeiten(RemoteDataset& remote, const TableDownload& d, TDateTime stamp)
{
    // A row the device cannot take waits alone with its own pause, keyed by its local key: the
    // rest of the table is stored, and the table's stamp stays before the first row not stored,
    // so that row comes again. Meanwhile the pages go on after the last row read.
    const QString pausen = DownloadTabelle(d.name);
    const bool hatPausen = HatZeilenPausen(pausen);
    std::optional<TDateTime> gehalten; // the stamp before the first row not stored
    QSet<QString> nichtGespeichert;
    bool vollstaendig = false;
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
        bool leer = true;
        try {
            for (; !remote.eof() && !Terminated(); remote.next()) {
                leer = false;
                // Read before the row is stored, so a row without its stamp fails as a page.
                const TDateTime rowStamp = remote.field(QStringLiteral("MUTTimeStamp")).asDateTime();
                if (!local) {
                    local = NeueLokaleQuery();
                    haltSeit = std::chrono::steady_clock::now();
                }
                const QString schluessel = hatPausen ? ZeilenSchluessel(FmandantID, DownloadRows::rowKey(remote, d.localTable)) : QString();
                bool genommen = false;
                if (hatPausen && ZeileWartet(FmandantID, pausen, schluessel)) {
                    nichtGespeichert.insert(schluessel); // refused before: it waits for its own pause
                } else {
                    try {
                        d.storeRow(remote, *local);
                        genommen = true;
                    } catch (const DbError& e) {
                        // A store that cannot work at all (file busy, disk full) must not skip
                        // rows: that ends the download with the table's stamp where it was.
                        if (!DownloadRows::refusesRow(e))
                            throw;
                        const QString k = hatPausen ? schluessel : ZeilenSchluessel(FmandantID, DownloadRows::rowKey(remote, d.localTable));
                        nichtGespeichert.insert(k);
                        ZeileZurueckstellen(pausen, k, QStringLiteral("vom Gerät nicht übernommen"), e.message());
                        if (FIstFullsync) {
                            try {
                                DownloadRows::keepLocalRow(remote, d.localTable, FmandantID, *local);
                            } catch (const DbError& keep) {
                                if (!DownloadRows::refusesRow(keep))
                                    throw;
                            }
                        }
                    }
                }
                if (genommen && hatPausen)
                    ZeileGelungen(pausen, schluessel);
                if (!genommen && !gehalten)
                    gehalten = stamp;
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
        vollstaendig = leer && !Terminated();
    }
    // Read to its end: a row that waited and did not come again is stored or gone from the
    // server; its pause ends.
    if (vollstaendig && hatPausen)
        BeendeZeilenPausenAusser(pausen, nichtGespeichert);
    return gehalten ? *gehalten : stamp;
}

// ---- rows ----

namespace DownloadRows {

namespace {
[[noreturn]] void zahlPasstNicht()
{
    throw DbError::withReason(SQLITE_MISMATCH, QStringLiteral("Eine Zahl der Zeile vom Server passt nicht in ihre Spalte."));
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
        throw DbError::withReason(SQLITE_MISMATCH, QStringLiteral("ein Text der Zeile enthält ein Nullzeichen, das das Gerät nicht speichern kann"));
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

QString insertSql(const QString& head, const std::vector<const RemoteColumnDef*>& columns, int namedInHead,
                  const std::vector<std::pair<QString, QString>>& fixed)
{
    auto literalOf = [&](const QString& name) -> const QString* {
        for (const auto& f : fixed)
            if (f.first.compare(name, Qt::CaseInsensitive) == 0)
                return &f.second;
        return nullptr;
    };
    QStringList names, values;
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
    return head + names.join(QStringLiteral(" , ")) + QStringLiteral(" ) VALUES ( ")
        + values.join(QStringLiteral(" , ")) + QStringLiteral(" ) ");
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
