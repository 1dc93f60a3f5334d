// The upload steps of a run: time entries, attendance records and their team links.
//
// Each step reads the marked rows in one short local statement and hands the file back before it
// talks to the server, so the window is never kept waiting while rows travel. Then, row by row,
// one look-up and one INSERT or UPDATE on the server, and the local bookkeeping for that row.

#include "Thread.DatenAusCloud1.h"

#include "HelperTypes.h"
#include "LocalSchema.h"
#include "classMeineVerschluesselung.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteDataset.h"

#include <QSet>
#include <QSysInfo>
#include <exception>

namespace {

using Row = std::vector<DbField>;

// Finds a field by case-insensitive name, and the first match wins; a missing column yields one
// shared default DbField, so callers read that field's converted value instead of failing.
const DbField& col(const Row& row, const QString& name)
{
    for (const auto& f : row)
        if (f.name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    static const DbField none;
    return none;
}

// Joins Qt's product name, kernel type, kernel version and CPU architecture with spaces; the
// result fills the OSVERSION column of every uploaded record.
QString osVersion()
{
    return QSysInfo::prettyProductName() + QLatin1Char(' ') + QSysInfo::kernelType() + QLatin1Char(' ')
        + QSysInfo::kernelVersion() + QLatin1Char(' ') + QSysInfo::currentCpuArchitecture();
}

// Selects which setter a column's value goes through on the remote statement.
enum class Kind { Int, Num, Dt, Txt };

// How a local column travels, from its declared type.
Kind kindOf(const TableDef* table, const QString& column)
{
    // A table or column that the local schema does not know travels as text.
    const ColumnDef* c = table ? findLocalColumn(*table, column) : nullptr;
    if (!c)
        return Kind::Txt;
    const QString t = c->type.toLower();
    // Checks run in order: a type containing char, or exactly text or guid, is text; next
    // datetime, then float or real; every other declared type, such as integer, is sent as an
    // integer.
    if (t.contains(QLatin1String("char")) || t == QLatin1String("text") || t == QLatin1String("guid"))
        return Kind::Txt;
    if (t == QLatin1String("datetime"))
        return Kind::Dt;
    if (t == QLatin1String("float") || t == QLatin1String("real"))
        return Kind::Num;
    return Kind::Int;
}

// Splits a comma list and trims each name; empty pieces are skipped, so a trailing comma adds
// nothing.
QStringList split(const char* list)
{
    QStringList out;
    for (const QString& s : QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << s.trimmed();
    return out;
}

}

// One table's upload description, read by SendeDatensaetze: which local rows are due, how a row is
// found on the server, which columns are written and enciphered, and which local statement closes
// the row afterwards.
struct TDatenAusCloudThread::RecordUpload {
    QString localTable;     // as the schema names it
    QString remoteTable;    // as the remote statements write it
    QString idColumn;
    QString mutdatColumn;
    QString erfdatColumn;
    // Local SELECT whose result is exactly the set of rows sent in one step.
    QString selection;
    // Count query used when the local id is negative; SendeDatensaetze appends the day window of
    // kErfTagBedingung to it.
    QString lookupByMobileID;
    // Count query keyed by the id column, used when the local id is zero or positive.
    QString lookupById;
    QString updatePrefix;
    QStringList insertColumns;  // Mandant_ID first; the UPDATE sends these less the key columns
    QSet<QString> enciphered;   // lower-case names
    // Run locally after a row marked geloescht was written, and doneSql after every other row;
    // both take the id column and Mandant_ID as parameters.
    QString deleteSql;
    QString doneSql;
};

// A team link table and the name of its id column, both pasted into the statements of
// SendeTeamLinks.
struct TDatenAusCloudThread::LinkUpload {
    QString table;
    QString idColumn;
};

namespace {

// A record found on the server by MobileID must also match the day it was made: MobileID repeats
// from day to day.
const char* const kErfTagBedingung = " and %1 >= :ErfTag and %1 < :ErfTagEnde ";

const TDatenAusCloudThread::RecordUpload* zeitenUpload();
const TDatenAusCloudThread::RecordUpload* praesenzUpload();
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
    // Team links of time entries; SendeTeamZPZ runs the same code for the attendance table.
    SendeTeamLinks({QStringLiteral("Moravel_Team"), QStringLiteral("MVT_ZER_ID")});
}

void TDatenAusCloudThread::SendeTeamZPZ()
{
    SendeTeamLinks({QStringLiteral("Moravel_TeamZPZ"), QStringLiteral("MVT_ZPZ_ID")});
}

// Reads all due rows locally, connects once, then writes each row on its own: count look-up,
// UPDATE if found or INSERT if not, then the local delete or unmark. A row whose write fails keeps
// its markers, and a stop request ends the loop between rows.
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
            // A failed local read ends the step silently; no row is touched.
            return;
        }
    }
    // With nothing due, or no server connection, the step ends here and every row stays marked.
    if (rows.empty() || !VerbindeRemoteDB())
        return;

    const TableDef* table = findLocalTable(u.localTable);
    const QString os = osVersion();
    const QString erfTag = QString::fromLatin1(kErfTagBedingung).arg(u.erfdatColumn);
    int sent = 0;
    for (const Row& row : rows) {
        if (Terminated())
            break;
        const int mandant = col(row, QStringLiteral("Mandant_ID")).asInteger();
        TVerschluesseln* cipher = CipherFuerMandant(mandant);
        if (!cipher)
            continue; // keys of that tenant unknown here: the row waits
        const bool geloescht = col(row, QStringLiteral("geloescht")).asInteger() == 1;
        const DbValue mutdat = col(row, u.mutdatColumn).value();
        const int id = col(row, u.idColumn).asInteger();
        const int mobileId = col(row, QStringLiteral("MobileID")).asInteger();
        // A negative id selects the look-up by MobileID within the day it was made: with ERFDAT on
        // day D at any hour, tag is D at midnight and the window is D up to, but not including, D
        // plus one day.
        const bool byMobileId = id < 0;
        const TDateTime tag = col(row, u.erfdatColumn).asDateTime().dateOnly();

        // The look-up is not caught: a server that fails it ends the step (and the run) here.
        auto lookup = NeuesRemoteDataset();
        lookup->setSql((byMobileId ? u.lookupByMobileID + erfTag : u.lookupById));
        lookup->setInt(QStringLiteral("Mandant_ID"), mandant);
        if (byMobileId) {
            lookup->setText(QStringLiteral("MobileID"), QString::number(mobileId));
            lookup->setDateTime(QStringLiteral("ErfTag"), tag);
            lookup->setDateTime(QStringLiteral("ErfTagEnde"), tag.addDays(1));
        } else {
            lookup->setText(u.idColumn, QString::number(id));
        }
        lookup->open();
        // The row counts as present only if the count query returned a row with anzahl of 1 or
        // more; an empty result leads to INSERT.
        const bool exists = !lookup->eof() && lookup->field(QStringLiteral("anzahl")).asInteger() >= 1;
        lookup.reset();

        auto w = NeuesRemoteDataset();
        QStringList names;
        if (exists) {
            QStringList sets;
            // The UPDATE sets every listed column except Mandant_ID, the id column and MobileID,
            // which appear only in the WHERE clause bound below.
            for (const QString& c : u.insertColumns) {
                if (c == QLatin1String("Mandant_ID") || c == u.idColumn || c == QLatin1String("MobileID"))
                    continue;
                sets << c + QStringLiteral(" = :") + c;
                names << c;
            }
            // In the MobileID branch the same day window is appended, so the UPDATE touches only
            // that day's record.
            QString where = byMobileId ? QStringLiteral(" where Mandant_ID = :Mandant_ID and  MobileID = :MobileID ") + erfTag
                                       : QStringLiteral(" where Mandant_ID = :Mandant_ID and  %1 = :%1 ").arg(u.idColumn);
            w->setSql(u.updatePrefix + sets.join(QStringLiteral(" , ")) + where);
            w->setInt(QStringLiteral("Mandant_ID"), mandant);
            if (byMobileId) {
                w->setInt(QStringLiteral("MobileID"), mobileId);
                w->setDateTime(QStringLiteral("ErfTag"), tag);
                w->setDateTime(QStringLiteral("ErfTagEnde"), tag.addDays(1));
            } else {
                w->setInt(u.idColumn, id);
            }
        } else {
            QStringList params;
            for (const QString& c : u.insertColumns)
                params << QStringLiteral(":") + c;
            w->setSql(QStringLiteral("INSERT INTO ") + u.remoteTable + QStringLiteral(" (") + u.insertColumns.join(QStringLiteral(", "))
                      + QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QStringLiteral(")"));
            names = u.insertColumns;
            w->setInt(QStringLiteral("Mandant_ID"), mandant);
            w->setInt(u.idColumn, id);
            // Zero and negative MobileIDs are sent as they are, while a positive one is stored as
            // 0: 5 goes as 0 and -3 as -3.
            w->setInt(QStringLiteral("MobileID"), mobileId <= 0 ? mobileId : 0);
        }
        // names matches the column list the statement was built from; the three key columns are
        // skipped because they were bound above, so each placeholder gets one value.
        for (const QString& c : names) {
            if (c == QLatin1String("Mandant_ID") || c == u.idColumn || c == QLatin1String("MobileID"))
                continue;
            // OSVERSION and AppVersion come from this device and FAppVersion, not from the row.
            if (c == QLatin1String("OSVERSION")) {
                w->setText(c, os);
                continue;
            }
            if (c == QLatin1String("AppVersion")) {
                w->setText(c, FAppVersion);
                continue;
            }
            const DbField& f = col(row, c);
            switch (kindOf(table, c)) {
            case Kind::Int:
                w->setInt(c, f.asInteger());
                break;
            case Kind::Num:
                w->setFloat(c, f.asFloat());
                break;
            case Kind::Dt:
                w->setDateTime(c, f.asDateTime());
                break;
            case Kind::Txt: {
                QString text = f.asString();
                if (c == QLatin1String("ZER_Text"))
                    text = text.left(4000);
                // Lookup is by lower-case name because the enciphered sets hold lower-case names.
                w->setText(c, u.enciphered.contains(c.toLower()) ? cipher->Verschluesseln(text) : text);
                break;
            }
            }
        }
        try {
            w->execute();
        } catch (const std::exception&) {
            continue; // the row keeps its markers and goes again with a later run
        }
        // Counted as soon as the server write succeeds; the local bookkeeping below may still fail
        // silently without changing the count.
        ++sent;
        NachRemoteSchreiben(u.localTable, id);
        try {
            auto q = NeueLokaleQuery();
            // The row is addressed by its own local id; the change date as read makes sure a row
            // the user changed meanwhile stays marked and goes again.
            q->setSql(geloescht ? u.deleteSql : u.doneSql);
            // Only doneSql names the change-date column, so only the non-deleted path binds it
            // below.
            q->paramByName(u.idColumn).setAsInteger(id);
            q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(mandant);
            if (!geloescht) {
                DbParam& p = q->paramByName(u.mutdatColumn);
                // A null change date clears the parameter, while any other value is bound as its
                // text.
                if (mutdat.isNull())
                    p.clear();
                else
                    p.setAsString(mutdat.asString());
            }
            q->execSql();
        } catch (const std::exception&) {
        }
    }
    // The client change is announced only when at least one row reached the server.
    if (sent > 0)
        MeldeClientAenderung();
}

// Same pattern for team links: links with Owner = 1 are written one by one through a count look-up
// and an INSERT or UPDATE. The local bookkeeping runs only after the loop: inactive links are
// deleted, and the others lose their Owner mark.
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
            return;
        }
    }
    // Terminated is checked again after the local read, so a stop request skips the connection.
    if (rows.empty() || Terminated() || !VerbindeRemoteDB())
        return;

    // The values that later address the link locally; they are taken from the row before anything
    // is sent, so the bookkeeping hits the same row.
    struct Key {
        int mandant;
        int mobileId;
        QString guid;
    };
    std::vector<Key> done;
    std::vector<Key> inactive;
    for (const Row& row : rows) {
        if (Terminated())
            break;
        const Key key{col(row, QStringLiteral("Mandant_ID")).asInteger(), col(row, QStringLiteral("MVT_MobileID")).asInteger(),
                      col(row, QStringLiteral("MVT_GUID")).asGuid()};
        TVerschluesseln* cipher = CipherFuerMandant(key.mandant);
        if (!cipher)
            continue;
        const bool inaktiv = col(row, QStringLiteral("MVT_Inaktiv")).asBoolean();
        const int linkId = col(row, u.idColumn).asInteger();
        // A negative MVT_MobileID selects the look-up by MobileID, with no day window, unlike the
        // record step.
        const bool byMobileId = key.mobileId < 0;
        // Unlike the record step, the look-up sits inside the try, so a server failure skips this
        // link instead of ending the step.
        try {
            auto lookup = NeuesRemoteDataset();
            lookup->setSql(byMobileId
                               ? QStringLiteral(" select count(*) as anzahl  from  %1 where Mandant_ID=:Mandant_ID and MVT_MobileID=:MVT_MobileID  ").arg(u.table)
                               : QStringLiteral(" select count(*) as anzahl  from  %1 where Mandant_ID=:Mandant_ID and %2=:%2  ").arg(u.table, u.idColumn));
            lookup->setInt(QStringLiteral("Mandant_ID"), key.mandant);
            if (byMobileId)
                lookup->setText(QStringLiteral("MVT_MobileID"), QString::number(key.mobileId));
            else
                lookup->setText(u.idColumn, QString::number(linkId));
            lookup->open();
            // An empty result counts as 0, which means INSERT.
            const int count = lookup->eof() ? 0 : lookup->field(QStringLiteral("anzahl")).asInteger();

            auto w = NeuesRemoteDataset();
            if (count <= 0) {
                w->setSql(QStringLiteral(" INSERT INTO %1 (    Mandant_ID , %2  , MVT_MobileID , MVT_GUID , MVT_Inaktiv , MVT_ERFDAT , MVT_ERFUSER  , MVT_MUTDAT , MVT_MUTUSER  , Owner  ) VALUES ( :Mandant_ID , :%2 , :MVT_MobileID , :MVT_GUID , :MVT_Inaktiv , :MVT_ERFDAT , :MVT_ERFUSER , :MVT_MUTDAT , :MVT_MUTUSER , :Owner )")
                              .arg(u.table, u.idColumn));
                w->setInt(u.idColumn, linkId);
                // As for records, a positive MobileID is stored as 0 and a zero or negative one as
                // it is.
                w->setInt(QStringLiteral("MVT_MobileID"), key.mobileId <= 0 ? key.mobileId : 0);
            } else {
                w->setSql(QStringLiteral(" UPDATE %1   SET  MVT_GUID = :MVT_GUID , MVT_Inaktiv = :MVT_Inaktiv , MVT_ERFDAT = :MVT_ERFDAT , MVT_ERFUSER = :MVT_ERFUSER , MVT_MUTDAT = :MVT_MUTDAT , MVT_MUTUSER = :MVT_MUTUSER , Owner = :Owner ").arg(u.table)
                          + (byMobileId ? QStringLiteral(" where Mandant_ID = :Mandant_ID and  MVT_MobileID = :MVT_MobileID ")
                                        : QStringLiteral(" where Mandant_ID = :Mandant_ID and  %1 = :%1 ").arg(u.idColumn)));
                if (byMobileId)
                    w->setInt(QStringLiteral("MVT_MobileID"), key.mobileId);
                else
                    w->setInt(u.idColumn, linkId);
            }
            w->setInt(QStringLiteral("Mandant_ID"), key.mandant);
            w->setGuid(QStringLiteral("MVT_GUID"), col(row, QStringLiteral("MVT_GUID")).asString());
            w->setBool(QStringLiteral("MVT_Inaktiv"), inaktiv);
            w->setDateTime(QStringLiteral("MVT_ERFDAT"), col(row, QStringLiteral("MVT_ERFDAT")).asDateTime());
            // Only the two user names are enciphered with the tenant's cipher; every other field
            // goes as read.
            w->setText(QStringLiteral("MVT_ERFUSER"), cipher->Verschluesseln(col(row, QStringLiteral("MVT_ERFUSER")).asString()));
            w->setDateTime(QStringLiteral("MVT_MUTDAT"), col(row, QStringLiteral("MVT_MUTDAT")).asDateTime());
            w->setText(QStringLiteral("MVT_MUTUSER"), cipher->Verschluesseln(col(row, QStringLiteral("MVT_MUTUSER")).asString()));
            w->setInt(QStringLiteral("Owner"), col(row, QStringLiteral("Owner")).asInteger());
            w->execute();
        } catch (const std::exception&) {
            // The link stays marked (and an inactive one stays on the device) for a later run.
            continue;
        }
        (inaktiv ? inactive : done).push_back(key);
    }
    // Runs one local statement per key; a failing statement is skipped, and that link stays as it
    // was.
    auto bookkeep = [&](const std::vector<Key>& keys, const QString& sql) {
        for (const Key& k : keys) {
            try {
                auto q = NeueLokaleQuery();
                q->setSql(sql);
                q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(k.mandant);
                q->paramByName(QStringLiteral("MVT_MobileID")).setAsInteger(k.mobileId);
                q->paramByName(QStringLiteral("MVT_GUID")).setAsGuid(k.guid);
                q->execSql();
            } catch (const std::exception&) {
            }
        }
    };
    // Each link is addressed by its whole key: MobileID alone repeats across days and tenants.
    bookkeep(inactive, QStringLiteral(" delete from ") + u.table
                           + QStringLiteral(" where MVT_MobileID = :MVT_MobileID and Mandant_ID = :Mandant_ID and MVT_GUID = :MVT_GUID "));
    bookkeep(done, QStringLiteral(" Update ") + u.table
                       + QStringLiteral(" set Owner = 0 where MVT_MobileID = :MVT_MobileID and Mandant_ID = :Mandant_ID and MVT_GUID = :MVT_GUID "));
    // Only active links count here, so a run that sent only inactive links announces no client
    // change.
    if (!done.empty())
        MeldeClientAenderung();
}

namespace {

// Built once, on the first call, as a function-local static; every later call returns the same
// object.
const TDatenAusCloudThread::RecordUpload* zeitenUpload()
{
    static const TDatenAusCloudThread::RecordUpload u = [] {
        TDatenAusCloudThread::RecordUpload r;
        r.localTable = QStringLiteral("Z_ERFASSUNG");
        r.remoteTable = QStringLiteral("Z_Erfassung");
        r.idColumn = QStringLiteral("ZER_ID");
        r.mutdatColumn = QStringLiteral("ZER_MUTDAT");
        r.erfdatColumn = QStringLiteral("ZER_ERFDAT");
        // Due means owned, unlocked and incomplete rows whose ZER_ZKA is not empty or whose
        // ZER_Type is 9.
        r.selection = QStringLiteral(" SELECT * FROM Z_Erfassung  WHERE    Owner = 1 and gesperrt = 0 and komplett = 0  AND (ZER_ZKA <> '' or ZER_Type = 9)");
        r.lookupByMobileID = QStringLiteral(" select count(*) as anzahl from  Z_ERFASSUNG where Mandant_ID=:Mandant_ID and MobileID=:MobileID  ");
        r.lookupById = QStringLiteral(" select count(*) as anzahl from  Z_ERFASSUNG where Mandant_ID=:Mandant_ID and ZER_ID=:ZER_ID  ");
        r.updatePrefix = QStringLiteral(" UPDATE Z_Erfassung   SET ");
        // This order is the INSERT column order, with Mandant_ID first; the key columns are listed
        // so that the INSERT carries them, and the UPDATE drops them.
        r.insertColumns = split(
            "Mandant_ID, ZER_ID, ZER_LPE, ZER_PRO, ZER_ZKA, ZER_ZKS, ZER_Type, ZER_LA, ZER_Datum, ZER_Tag, ZER_Von, "
            "ZER_Bis, ZER_Std, ZER_Std100, ZER_Text, ZER_Km, ZER_Ansatz, ZER_Betrag, ZER_RechnungsBetrag, ZER_MWSTC, "
            "ZER_StundenFaktor, ZER_Leistung, ZER_KostenStd, ZER_Verrechnet, ZER_VerrechneterBetrag, ZER_ERFDAT, "
            "ZER_ERFUSER, ZER_MUTDAT, ZER_MUTUSER, ZER_MAT_ID, ZER_RKA_ID_A, ZER_RKA_ID_W, ZER_ADR_ID, ZER_Konto, "
            "ZER_GanzerTag, ZER_Eigensch, ZER_Jahr, ZER_Monat, ZER_ZSP_Abteilung, ZER_MWStExkl, ZER_StdETyp, "
            "ZER_ExportNr, ZER_ExportDatum, ZER_ExportUSER, ZER_Verrechnen, ZER_Gesperrt, ZER_SperrUSER, "
            "ZER_SperrDatum, ZER_RDA_ID, ZER_Bezeichnung, ZER_Feiertag, ZER_ID_WEB, ZER_AKT_ID, ZER_SSP_ID, "
            "ZER_MOP_Nr, ZER_MOP_OPKey, ZER_MPR_AuftragNr, ZER_MPR_LosNr, ZER_MPR_Nr, Owner, MobileID, geloescht, "
            "VonIstNULL, BisIstNULL, StdIstNULL, OSVERSION, AppVersion");
        // Stored in lower case to match the lookup in SendeDatensaetze.
        for (const QString& c : split("ZER_ZKA, ZER_ZKS, ZER_LA, ZER_Tag, ZER_Text, ZER_ERFUSER, ZER_MUTUSER, ZER_Konto, "
                                      "ZER_ZSP_Abteilung, ZER_ExportNr, ZER_ExportUSER, ZER_Verrechnen, ZER_SperrUSER, "
                                      "ZER_Bezeichnung, ZER_Feiertag, ZER_MOP_Nr, ZER_MPR_Nr"))
            r.enciphered.insert(c.toLower());
        r.deleteSql = QStringLiteral(" delete from Z_Erfassung where ZER_ID = :ZER_ID and Mandant_ID = :Mandant_ID");
        // The change date as read is part of the WHERE clause, so the unmarking affects only an
        // unchanged row.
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
        r.remoteTable = QStringLiteral("Z_PRAESENZZEIT");
        r.idColumn = QStringLiteral("ZPZ_ID");
        r.mutdatColumn = QStringLiteral("ZPZ_MUTDAT");
        r.erfdatColumn = QStringLiteral("ZPZ_ERFDAT");
        // Unlike time entries, a row with CloudStatus 0 is due even when Owner is not 1.
        r.selection = QStringLiteral(" SELECT * FROM Z_Praesenzzeit  WHERE   ( Owner = 1 or CloudStatus = 0 ) and (gesperrt = 0) and (komplett = 0)");
        r.lookupByMobileID = QStringLiteral(" select count(*) as anzahl  from  Z_Praesenzzeit where Mandant_ID=:Mandant_ID and MobileID=:MobileID  ");
        r.lookupById = QStringLiteral(" select count(*) as anzahl  from  Z_Praesenzzeit where Mandant_ID=:Mandant_ID and ZPZ_ID=:ZPZ_ID  ");
        r.updatePrefix = QStringLiteral(" UPDATE Z_PRAESENZZEIT   SET ");
        r.insertColumns = split(
            "Mandant_ID, ZPZ_ID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, ZPZ_Bis, ZPZ_Std, ZPZ_Std100, ZPZ_Jahr, ZPZ_Monat, "
            "ZPZ_Tag, ZPZ_ERFDAT, ZPZ_ERFUSER, ZPZ_MUTDAT, ZPZ_MUTUSER, Owner, MobileID, geloescht, VonIstNULL, "
            "BisIstNULL, StdIstNULL, OSVERSION, AppVersion");
        // For attendance records only the two user columns are enciphered.
        r.enciphered = {QStringLiteral("zpz_erfuser"), QStringLiteral("zpz_mutuser")};
        r.deleteSql = QStringLiteral(" delete from Z_Praesenzzeit where ZPZ_ID = :ZPZ_ID and Mandant_ID = :Mandant_ID");
        r.doneSql = QStringLiteral(" Update Z_Praesenzzeit set Owner = 0, CloudStatus=1  where ZPZ_ID = :ZPZ_ID  and Mandant_ID = :Mandant_ID and ZPZ_MUTDAT = :ZPZ_MUTDAT");
        return r;
    }();
    return &u;
}

}
