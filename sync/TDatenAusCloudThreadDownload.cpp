// The bookkeeping every download shares: the per-table stamp and restart flag in SyncFortschritt,
// the page loop, and the binding of a remote row to a local statement.
//
// A table is fetched in pages of at most 2000 rows after the stamp of the last row stored. A page
// with rows is always followed by another one that starts strictly after the last stored stamp;
// only an empty page, the row limit of the run or termination end the loop. The local statement
// holds the file only while a page's rows are stored: it is let go before the next page is asked
// for and before every report, since a report waits for the window, which may need the file.

#include "DownloadSupport.h"

#include "DbError.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteDataset.h"

#include <chrono>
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
    bool more = true;
    while (more && !Terminated()) {
        more = false;
        remote.setSql(d.pageSql);
        remote.clearParams();
        remote.setInt(QStringLiteral("Mandant_ID"), FmandantID);
        remote.setDateTime(QStringLiteral("MUTTimeStamp"), stamp);
        try {
            remote.open();
        } catch (const std::exception&) {
            if (d.endRunOnPageFailure)
                throw;
            // Nothing of this page was stored: the table ends at the stamp reached, in a download
            // that did not come whole.
            MerkeSchrittFehler();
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
                try {
                    d.storeRow(remote, *local);
                } catch (const DbError& e) {
                    // The store refused the row (a constraint, a value it cannot take): skipped,
                    // and the stamp moves past it like past every other row. A store that cannot
                    // work at all (file busy, disk full) must not skip rows: that ends the download
                    // with the table's stamp where it was.
                    if (!DownloadRows::refusesRow(e))
                        throw;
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
        } catch (const std::exception&) {
            local.reset();
            remote.close();
            if (d.endRunOnPageFailure)
                throw;
            // Rows came before the failure: the page is asked for again after them. None came: the
            // table ends at the stamp reached, in a download that did not come whole.
            more = stored > 0;
            if (!more)
                MerkeSchrittFehler();
            continue;
        }
        local.reset();
        remote.close();
    }
    return stamp;
}

// ---- rows ----

namespace DownloadRows {

namespace {
[[noreturn]] void zahlPasstNicht()
{
    throw DbError(SQLITE_MISMATCH, QStringLiteral("Eine Zahl der Zeile vom Server passt nicht in ihre Spalte."));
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
            p.setAsString(f.asString());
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
            p.setAsString(f.asString());
            break;
        case RemoteKind::Enc:
            // Long texts stay Unicode: the local file stores UTF-16, so nothing is lost on the way.
            p.setAsString(cipher.Entschluesseln(f.asString()));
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
