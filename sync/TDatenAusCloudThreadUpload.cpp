// The upload steps of a run: time entries, attendance records and their team links.
//
// Each step reads the marked rows in one short local statement and hands the file back before it
// talks to the server, so the window is never kept waiting while rows travel. Then, row by row,
// one look-up and one INSERT or UPDATE on the server, and the local bookkeeping for that row,
// written by itself right after the server took it.

#include "TDatenAusCloudThread.h"
#include "FailureText.h"

#include "DbError.h"
#include "RecordIdentity.h"
#include "SyncStatements.h"

#include "DbConnection.h"
#include "TTable_IDs.h"
#include "LocalSchema.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteDataset.h"

#include <QHash>
#include <QSet>
#include <QSysInfo>
#include <exception>

namespace {

using CloudThread::Row;
using CloudThread::col;

QString osVersion()
{
    return QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelType() + QLatin1Char(' ')
        + QSysInfo::kernelVersion() + QLatin1Char(' ') + QSysInfo::currentCpuArchitecture();
}

enum class Kind { Int, Num, Dt, Txt };

// How a local column travels, from its declared type.
Kind kindOf(const TableDef* table, const QString& column)
{
    const ColumnDef* c = table ? findLocalColumn(*table, column) : nullptr;
    if (!c)
        return Kind::Txt;
    const QString t = c->type.toLower();
    if (t.contains(QLatin1String("char")) || t == QLatin1String("text") || t == QLatin1String("guid"))
        return Kind::Txt;
    if (t == QLatin1String("datetime"))
        return Kind::Dt;
    if (t == QLatin1String("float") || t == QLatin1String("real"))
        return Kind::Num;
    return Kind::Int;
}


}

struct TDatenAusCloudThread::RecordUpload {
    QString localTable;     // as the schema names it
    QString idColumn;
    QString mutdatColumn;
    QString erfdatColumn;
    QString erfuserColumn;
    QString selection;
    const SyncStatements::RecordTexts* remote = nullptr;
    QSet<QString> enciphered;   // lower-case names
    QString deleteSql;
    QString doneSql;
};

struct TDatenAusCloudThread::LinkUpload {
    QString table;
    QString idColumn;
    const SyncStatements::LinkTexts* remote = nullptr;
};

namespace {

const TDatenAusCloudThread::RecordUpload* zeitenUpload();
const TDatenAusCloudThread::RecordUpload* praesenzUpload();

// Where each column of the selection sits, by name without regard to case.
class ColumnIndex {
public:
    explicit ColumnIndex(const Row& first)
    {
        for (size_t i = 0; i < first.size(); ++i)
            m_index.insert(first[i].name().toLower(), static_cast<int>(i));
    }
    const DbField& of(const Row& row, const QString& name) const
    {
        const auto it = m_index.constFind(name.toLower());
        if (it != m_index.constEnd() && static_cast<size_t>(it.value()) < row.size())
            return row[static_cast<size_t>(it.value())];
        static const DbField none;
        return none;
    }

private:
    QHash<QString, int> m_index;
};

// The local bookkeeping of rows the server has taken: one statement a row, written right after
// the server took it and with no surrounding transaction, so a run that stops half-way leaves every
// row either fully handled or untouched. A failed statement leaves its row marked, so a later run
// sends it again as an update of the server's row.
class Buchungen {
public:
    struct Eintrag {
        QString sql;
        QString idColumn;
        int id;
        int mandant;
        QString mutdatColumn; // empty: no change-date condition
        DbValue mutdat;
    };

    explicit Buchungen(TDatenAusCloudThread& thread) : m_thread(thread) {}

    void add(const Eintrag& e)
    {
        try {
            auto q = m_thread.NeueLokaleQuery();
            q->setSql(e.sql);
            q->paramByName(e.idColumn).setAsInteger(e.id);
            q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(e.mandant);
            if (!e.mutdatColumn.isEmpty()) {
                // A row without a change date is booked when it still has none: "= NULL" would
                // never hold, and the row would go again with every run.
                if (e.mutdat.isNull())
                    q->setSql(QString(e.sql).replace(QStringLiteral(" = :") + e.mutdatColumn, QStringLiteral(" is null")));
                else
                    q->paramByName(e.mutdatColumn).setAsString(e.mutdat.asString());
            }
            q->execSql();
        } catch (...) {
            FailureText::logCaught(QStringLiteral("Upload: Zeile nicht gesendet, sie bleibt für einen späteren Lauf markiert"));
            // The row stays marked for a later run.
        }
    }

private:
    TDatenAusCloudThread& m_thread;
};

}

void TDatenAusCloudThread::SendeZeiten()
{
    SendeDatensaetze(*zeitenUpload());
}

void TDatenAusCloudThread::SendePraesenzzeiten()
{
    SendeDatensaetze(*praesenzUpload());
}

void TDatenAusCloudThread::SendeTeamZER()
{
    SendeTeamLinks({QStringLiteral("Moravel_Team"), QStringLiteral("MVT_ZER_ID"), &SyncStatements::TeamZER()});
}

void TDatenAusCloudThread::SendeTeamZPZ()
{
    SendeTeamLinks({QStringLiteral("Moravel_TeamZPZ"), QStringLiteral("MVT_ZPZ_ID"), &SyncStatements::TeamZPZ()});
}

void TDatenAusCloudThread::SendeDatensaetze(const RecordUpload& u)
{
    if (Terminated())
        return;
    std::vector<Row> rows;
    {
        auto q = NeueLokaleQuery();
        q->setSql(u.selection);
        try {
            q->open();
            rows = q->fetchAll();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SendeDatensaetze: fehlgeschlagen, es bleibt beim bisherigen Stand"));
            return;
        }
    }
    if (rows.empty() || !VerbindeRemoteDB())
        return;

    const TableDef* table = findLocalTable(u.localTable);
    const SyncStatements::RecordTexts& texts = *u.remote;
    const QString os = osVersion();
    const ColumnIndex cols(rows.front());
    // How each sent column travels, decided once for the step.
    struct Sent {
        QString name;
        Kind kind;
        bool enciphered;
        bool cut;
    };
    std::vector<Sent> sent;
    for (const QString& c : texts.updateColumns)
        sent.push_back({c, kindOf(table, c), u.enciphered.contains(c.toLower()), c == QLatin1String("ZER_Text")});

    int written = 0;
    Buchungen buchungen(*this);
    for (const Row& row : rows) {
        if (Terminated())
            break;
        const int mandant = cols.of(row, QStringLiteral("Mandant_ID")).asInteger();
        TVerschluesseln* cipher = CipherFuerMandant(mandant);
        if (!cipher)
            continue; // keys of that tenant unknown here: the row waits
        const bool geloescht = cols.of(row, QStringLiteral("geloescht")).asInteger() == 1;
        const DbValue mutdat = cols.of(row, u.mutdatColumn).value();
        const int id = cols.of(row, u.idColumn).asInteger();
        const int mobileId = cols.of(row, QStringLiteral("MobileID")).asInteger();
        const bool byMobileId = id < 0;
        // The server's row of a record it has not numbered yet, as the upload writes it: the
        // creating user enciphered.
        const RecordIdentity::Identitaet identitaet{id, mobileId, cols.of(row, u.erfdatColumn).asDateTime(),
                                                   cipher->Verschluesseln(cols.of(row, u.erfuserColumn).asString())};
        const QString zeile = ZeilenSchluessel(mandant, QString::number(id));
        if (ZeileWartet(FmandantID, u.localTable, zeile))
            continue; // refused by the server before: it waits for its own pause

        // The look-up belongs to the row: one the server refuses makes the row wait alone; one
        // without an answer ends this upload here (the step waits); the rows already sent are booked.
        bool exists = false;
        try {
            auto lookup = NeuesRemoteDataset();
            lookup->setSql(byMobileId ? texts.lookupByMobileId : texts.lookupById);
            lookup->setInt(QStringLiteral("Mandant_ID"), mandant);
            if (byMobileId) {
                RecordIdentity::bindeRemote(*lookup, identitaet);
                lookup->setText(QStringLiteral("MobileID"), QString::number(mobileId));
            } else {
                lookup->setText(u.idColumn, QString::number(id));
            }
            lookup->open();
            exists = !lookup->eof() && lookup->field(QStringLiteral("anzahl")).asInteger() >= 1;
        } catch (const std::exception& e) {
            if (ZeileAbgelehnt(u.localTable, zeile, e))
                continue;
            MerkeSchrittFehler(DbError::logText(e));
            break;
        }

        auto w = NeuesRemoteDataset();
        w->setInt(QStringLiteral("Mandant_ID"), mandant);
        if (exists) {
            w->setSql(byMobileId ? texts.updateByMobileId : texts.updateById);
            if (byMobileId)
                RecordIdentity::bindeRemote(*w, identitaet);
            else
                w->setInt(u.idColumn, id);
        } else {
            w->setSql(texts.insert);
            w->setInt(u.idColumn, id);
            w->setInt(QStringLiteral("MobileID"), mobileId <= 0 ? mobileId : 0);
        }
        for (const Sent& c : sent) {
            if (c.name == QLatin1String("OSVERSION")) {
                w->setText(c.name, os);
                continue;
            }
            if (c.name == QLatin1String("AppVersion")) {
                w->setText(c.name, FAppVersion);
                continue;
            }
            const DbField& f = cols.of(row, c.name);
            switch (c.kind) {
            case Kind::Int:
                w->setInt(c.name, f.asInteger());
                break;
            case Kind::Num:
                w->setFloat(c.name, f.asFloat());
                break;
            case Kind::Dt:
                w->setDateTime(c.name, f.asDateTime());
                break;
            case Kind::Txt: {
                QString text = f.asString();
                if (c.cut)
                    text = text.left(4000);
                w->setText(c.name, c.enciphered ? cipher->Verschluesseln(text) : text);
                break;
            }
            }
        }
        try {
            w->execute();
        } catch (const std::exception& e) {
            // The row keeps its markers. One the server refused goes again after its own pause,
            // so it neither starts a run at every check nor holds the other rows back; without
            // an answer from the server the step ends here and waits.
            if (ZeileAbgelehnt(u.localTable, zeile, e))
                continue;
            MerkeSchrittFehler(DbError::logText(e));
            break;
        }
        ZeileGelungen(u.localTable, zeile);
        ++written;
        NachRemoteSchreiben(u.localTable, QString::number(id));
        // The row is addressed by its own local id; the change date as read makes sure a row the
        // user changed meanwhile stays marked and goes again.
        if (geloescht)
            buchungen.add({u.deleteSql, u.idColumn, id, mandant, QString(), DbValue()});
        else
            buchungen.add({u.doneSql, u.idColumn, id, mandant, u.mutdatColumn, mutdat});
    }
    if (written > 0)
        MeldeClientAenderung();
}

void TDatenAusCloudThread::SendeTeamLinks(const LinkUpload& u)
{
    if (Terminated())
        return;
    std::vector<Row> rows;
    {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" SELECT * FROM ") + u.table + QStringLiteral("  WHERE   ( Owner = 1 ) "));
        try {
            q->open();
            rows = q->fetchAll();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SendeTeamLinks: fehlgeschlagen, es bleibt beim bisherigen Stand"));
            return;
        }
    }
    if (rows.empty() || Terminated() || !VerbindeRemoteDB())
        return;

    struct Key {
        int mandant;
        int mobileId;
        QString guid;
        DbValue mutdat; // the change date as sent: a link the user changed meanwhile keeps its mark
    };
    std::vector<Key> done;
    std::vector<Key> inactive;
    for (const Row& row : rows) {
        if (Terminated())
            break;
        const Key key{col(row, QStringLiteral("Mandant_ID")).asInteger(), col(row, QStringLiteral("MVT_MobileID")).asInteger(),
                      col(row, QStringLiteral("MVT_GUID")).asGuid(), col(row, QStringLiteral("MVT_MUTDAT")).value()};
        TVerschluesseln* cipher = CipherFuerMandant(key.mandant);
        if (!cipher)
            continue;
        const bool inaktiv = col(row, QStringLiteral("MVT_Inaktiv")).asBoolean();
        const int linkId = col(row, u.idColumn).asInteger();
        // The server's row of this link is found by the device's own key of it: the group and the
        // MobileID, or, for a record whose MobileID the server does not keep, the group and the
        // record's id. The MobileID alone would find another day's or device's link.
        const bool byMobileId = key.mobileId < 0;
        const QString zeile = ZeilenSchluessel(key.mandant, QString::number(key.mobileId) + QLatin1Char(':') + key.guid);
        if (ZeileWartet(FmandantID, u.table, zeile))
            continue;
        try {
            auto lookup = NeuesRemoteDataset();
            lookup->setSql(byMobileId ? u.remote->lookupByMobileId : u.remote->lookupById);
            lookup->setInt(QStringLiteral("Mandant_ID"), key.mandant);
            lookup->setGuid(QStringLiteral("MVT_GUID"), key.guid);
            if (byMobileId)
                lookup->setText(QStringLiteral("MVT_MobileID"), QString::number(key.mobileId));
            else
                lookup->setText(u.idColumn, QString::number(linkId));
            lookup->open();
            const int count = lookup->eof() ? 0 : lookup->field(QStringLiteral("anzahl")).asInteger();

            auto w = NeuesRemoteDataset();
            if (count <= 0) {
                w->setSql(u.remote->insert);
                w->setInt(u.idColumn, linkId);
                w->setInt(QStringLiteral("MVT_MobileID"), key.mobileId <= 0 ? key.mobileId : 0);
            } else {
                w->setSql(byMobileId ? u.remote->updateByMobileId : u.remote->updateById);
                if (byMobileId)
                    w->setInt(QStringLiteral("MVT_MobileID"), key.mobileId);
                else
                    w->setInt(u.idColumn, linkId);
            }
            w->setInt(QStringLiteral("Mandant_ID"), key.mandant);
            w->setGuid(QStringLiteral("MVT_GUID"), key.guid);
            w->setBool(QStringLiteral("MVT_Inaktiv"), inaktiv);
            w->setDateTime(QStringLiteral("MVT_ERFDAT"), col(row, QStringLiteral("MVT_ERFDAT")).asDateTime());
            w->setText(QStringLiteral("MVT_ERFUSER"), cipher->Verschluesseln(col(row, QStringLiteral("MVT_ERFUSER")).asString()));
            w->setDateTime(QStringLiteral("MVT_MUTDAT"), col(row, QStringLiteral("MVT_MUTDAT")).asDateTime());
            w->setText(QStringLiteral("MVT_MUTUSER"), cipher->Verschluesseln(col(row, QStringLiteral("MVT_MUTUSER")).asString()));
            w->setInt(QStringLiteral("Owner"), col(row, QStringLiteral("Owner")).asInteger());
            w->execute();
        } catch (const std::exception& e) {
            // The link stays marked (and an inactive one stays on the device) for a later run:
            // one the server refused after its own pause, the others after the step's.
            if (ZeileAbgelehnt(u.table, zeile, e))
                continue;
            MerkeSchrittFehler(DbError::logText(e));
            break;
        }
        ZeileGelungen(u.table, zeile);
        NachRemoteSchreiben(u.table, zeile);
        (inaktiv ? inactive : done).push_back(key);
    }
    auto bookkeep = [&](const std::vector<Key>& keys, const QString& sql) {
        for (const Key& k : keys) {
            try {
                auto q = NeueLokaleQuery();
                q->setSql(sql);
                q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(k.mandant);
                q->paramByName(QStringLiteral("MVT_MobileID")).setAsInteger(k.mobileId);
                q->paramByName(QStringLiteral("MVT_GUID")).setAsGuid(k.guid);
                q->paramByName(QStringLiteral("MVT_MUTDAT")).setValue(k.mutdat);
                q->execSql();
            } catch (const std::exception&) {
                FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::SendeTeamLinks: fehlgeschlagen, es bleibt beim bisherigen Stand"));
            }
        }
    };
    // Each link is addressed by its whole key: MobileID alone repeats across days and tenants. Only
    // the state that was sent is booked: a link the user wrote again meanwhile (a group saved once
    // more makes an ended link active again) keeps its mark and goes next time.
    bookkeep(inactive, QStringLiteral(" delete from ") + u.table
                           + QStringLiteral(" where MVT_MobileID = :MVT_MobileID and Mandant_ID = :Mandant_ID and MVT_GUID = :MVT_GUID "
                                            " and MVT_Inaktiv = 1 and MVT_MUTDAT IS :MVT_MUTDAT "));
    bookkeep(done, QStringLiteral(" Update ") + u.table
                       + QStringLiteral(" set Owner = 0 where MVT_MobileID = :MVT_MobileID and Mandant_ID = :Mandant_ID and MVT_GUID = :MVT_GUID "
                                        " and MVT_Inaktiv = 0 and MVT_MUTDAT IS :MVT_MUTDAT "));
    if (!done.empty())
        MeldeClientAenderung();
}

namespace {

const TDatenAusCloudThread::RecordUpload* zeitenUpload()
{
    static const TDatenAusCloudThread::RecordUpload u = [] {
        TDatenAusCloudThread::RecordUpload r;
        r.localTable = QStringLiteral("Z_ERFASSUNG");
        r.idColumn = QStringLiteral("ZER_ID");
        r.mutdatColumn = QStringLiteral("ZER_MUTDAT");
        r.erfdatColumn = QStringLiteral("ZER_ERFDAT");
        r.erfuserColumn = QStringLiteral("ZER_ERFUSER");
        r.remote = &SyncStatements::Zeiten();
        r.selection = QStringLiteral(" SELECT * FROM Z_Erfassung  WHERE    Owner = 1 and gesperrt = 0 and komplett = 0  AND (ZER_ZKA <> '' or ZER_Type = 9)");
        for (const QString& c : SyncStatements::detail::split("ZER_ZKA, ZER_ZKS, ZER_LA, ZER_Tag, ZER_Text, ZER_ERFUSER, ZER_MUTUSER, ZER_Konto, "
                                      "ZER_ZSP_Abteilung, ZER_ExportNr, ZER_ExportUSER, ZER_Verrechnen, ZER_SperrUSER, "
                                      "ZER_Bezeichnung, ZER_Feiertag, ZER_MOP_Nr, ZER_MPR_Nr"))
            r.enciphered.insert(c.toLower());
        r.deleteSql = QStringLiteral(" delete from Z_Erfassung where ZER_ID = :ZER_ID and Mandant_ID = :Mandant_ID");
        r.doneSql = QStringLiteral(" Update Z_Erfassung set Owner = 0, CloudStatus=1  where ZER_ID = :ZER_ID  and Mandant_ID = :Mandant_ID and ZER_MUTDAT = :ZER_MUTDAT");
        return r;
    }();
    return &u;
}

const TDatenAusCloudThread::RecordUpload* praesenzUpload()
{
    static const TDatenAusCloudThread::RecordUpload u = [] {
        TDatenAusCloudThread::RecordUpload r;
        r.localTable = QStringLiteral("Z_PRAESENZZEIT");
        r.idColumn = QStringLiteral("ZPZ_ID");
        r.mutdatColumn = QStringLiteral("ZPZ_MUTDAT");
        r.erfdatColumn = QStringLiteral("ZPZ_ERFDAT");
        r.erfuserColumn = QStringLiteral("ZPZ_ERFUSER");
        r.remote = &SyncStatements::Praesenzzeiten();
        r.selection = QStringLiteral(" SELECT * FROM Z_Praesenzzeit  WHERE   ( Owner = 1 or CloudStatus = 0 ) and (gesperrt = 0) and (komplett = 0)");
        r.enciphered = {QStringLiteral("zpz_erfuser"), QStringLiteral("zpz_mutuser")};
        r.deleteSql = QStringLiteral(" delete from Z_Praesenzzeit where ZPZ_ID = :ZPZ_ID and Mandant_ID = :Mandant_ID");
        r.doneSql = QStringLiteral(" Update Z_Praesenzzeit set Owner = 0, CloudStatus=1  where ZPZ_ID = :ZPZ_ID  and Mandant_ID = :Mandant_ID and ZPZ_MUTDAT = :ZPZ_MUTDAT");
        return r;
    }();
    return &u;
}

}
