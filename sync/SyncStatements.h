/*
 * Holds the remote statements of the synchronisation, some as constant texts and some assembled
 * from column lists inside function-local statics, which C++ builds once on first call even when
 * threads race. Building from one list keeps an INSERT's column list, its parameters and an
 * UPDATE's SET clause in step. In the built texts a parameter is the column name with a leading
 * colon, so callers bind by column name. Time-entry, attendance and team-link tables each get five
 * texts: a look-up and an update by MobileID, a look-up and an update by id, and an insert.
 */
#pragma once
// The remote statements of the synchronisation, in the server's dialect. Kept in one place so the
// service's catalogue test runs exactly these texts. A text that ends in "Mandant_ID = " gets the
// thread's tenant id appended; All() lists every text as it is sent for tenant 1.

#include "store/RecordIdentity.h"

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>
#include <vector>

namespace SyncStatements {

// Takes the time from the server's clock through getdate() instead of a bound value; changes no
// row when the tenant has no SyncVersion row.
inline constexpr const char* ClientAenderung = " Update SyncVersion  set dtClients = getdate()  Where Mandant_ID = :Mandant_ID";

// ---- check loop ----
inline constexpr const char* ServerZeitstempel = " Select dtServer from SyncVersion  Where Mandant_ID = :Mandant_ID";
// MobileID repeats from day to day, so records are looked for together with their creation days.
// One statement asks for a block of up to AufServerBlock records: their MobileIDs (":m0" to
// ":m499", unused ones NULL) within the days from the earliest creation day (":ErfTag") to the
// day after the latest (":ErfTagEnde"); the server answers the MobileIDs, creation stamps and
// creating users it holds, and the caller matches each record by the rule of RecordIdentity.
inline constexpr int AufServerBlock = 500;
// The names of a block's MobileID parameters, "m0" to "m499".
inline const QStringList& AufServerParameter()
{
    // The length of this list is AufServerBlock, so changing the block size changes both the IN
    // list of the look-up texts and the names a caller has to bind.
    static const QStringList names = [] {
        QStringList n;
        for (int i = 0; i < AufServerBlock; ++i)
            n << QStringLiteral("m%1").arg(i);
        return n;
    }();
    return names;
}
namespace detail {
// The four arguments fill %1 to %4 by number, not by order of appearance. For Z_Erfassung the
// result reads " select mobileid, ZER_ERFDAT as erfdat, ZER_ERFUSER as erfuser  from Z_Erfassung
// where mandant_ID = :mandant_id and mobileid in (:m0, :m1, ..., :m499) and ZER_ERFDAT >= :ErfTag
// and ZER_ERFDAT < :ErfTagEnde  and Mandant_ID = ", so the tenant is both bound and appended.
inline QString aufServer(const char* table, const char* erfdatColumn, const char* erfuserColumn)
{
    return QStringLiteral(" select mobileid, %2 as erfdat, %4 as erfuser  from %1  where mandant_ID = :mandant_id and mobileid in (:%3) "
                          " and %2 >= :ErfTag and %2 < :ErfTagEnde  and Mandant_ID = ")
        .arg(QLatin1String(table), QLatin1String(erfdatColumn), AufServerParameter().join(QStringLiteral(", :")),
             QLatin1String(erfuserColumn));
}
}
// Runnable only once the tenant id is appended, and with :mandant_id, :ErfTag, :ErfTagEnde and all
// 500 MobileID names bound.
inline const QString& ZerAufServer()
{
    static const QString t = detail::aufServer("Z_Erfassung", "ZER_ERFDAT", "ZER_ERFUSER");
    return t;
}
// The same text over Z_PRAESENZZEIT, with ZPZ_ERFDAT and ZPZ_ERFUSER as the creation columns.
inline const QString& ZpzAufServer()
{
    static const QString t = detail::aufServer("Z_PRAESENZZEIT", "ZPZ_ERFDAT", "ZPZ_ERFUSER");
    return t;
}

// ---- run ----
inline constexpr const char* CryptoPruefung =
    " select  Mandant_Firma, Mandant_CryptoCheck from Mandant  where Mandant_ID = :Mandant_ID ";
// COUNT answers one row even when nothing is newer, with Anzahl 0; only the tenant's rows stamped
// strictly after :MUTTimeStamp are counted.
inline constexpr const char* ServerAenderungen =
    " SELECT        COUNT(Mandant_ID) AS Anzahl  FROM            Moravel_union_AlleMutTimeStamp  WHERE        "
    "(Mandant_ID = :Mandant_ID ) AND (MUTTimeStamp > :MUTTimeStamp) ";
// One row with four tenant settings; no row when the server has no tenant of that id.
inline constexpr const char* MandantEinstellungen =
    " SELECT        Mandant_MaxAlterZeiten, Mandant_ServerVersion, Mandant_BarcodeScanAktiv, Mandant_PlanungAktiv  "
    "FROM            Mandant  WHERE Mandant_ID = :Mandant_ID";

// ---- uploads of time entries and attendance ----
// The texts of one record table: look-up and write, by MobileID (with the creation day and the
// creating user, RecordIdentity) while the local id is negative, else by the id.
struct RecordTexts {
    // Counts server rows with the record's MobileID whose creation day and user also match, by the
    // condition RecordIdentity::ungenummert builds from the creation columns.
    QString lookupByMobileId;
    QString lookupById;
    QString insert;
    QString updateByMobileId;
    QString updateById;
    QStringList insertColumns; // Mandant_ID first, in the INSERT's order
    QStringList updateColumns; // the same less Mandant_ID, the id and MobileID
};

namespace detail {
// Splits on commas and trims each name. Only parts that are empty before trimming are dropped, so
// "a,,b" gives a and b, but "a, ,b" keeps an empty middle name.
inline QStringList split(const char* list)
{
    QStringList out;
    for (const QString& s : QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << s.trimmed();
    return out;
}

// For Praesenzzeiten all 23 listed columns become insert parameters. The 20 that remain without
// Mandant_ID, ZPZ_ID and MobileID become the update's SET pairs and updateColumns.
inline RecordTexts recordTexts(const char* remoteTable, const char* updatePrefix, const char* lookupByMobileId,
                               const char* lookupById, const char* idColumn, const char* erfdatColumn,
                               const char* erfuserColumn, const char* columns)
{
    const QString id = QString::fromLatin1(idColumn);
    // MobileID repeats from day to day and from device to device: a server row not numbered by
    // its id is this record only when it was also made on the same day by the same user.
    const QString erfTag = RecordIdentity::ungenummert(erfdatColumn, erfuserColumn);
    RecordTexts t;
    t.insertColumns = split(columns);
    QStringList params, sets;
    for (const QString& c : t.insertColumns) {
        params << QStringLiteral(":") + c;
        // The comparison is exact and case-sensitive. The keys stay out of every SET clause
        // because they are the WHERE conditions of the updates.
        if (c == QLatin1String("Mandant_ID") || c == id || c == QLatin1String("MobileID"))
            continue;
        t.updateColumns << c;
        sets << c + QStringLiteral(" = :") + c;
    }
    // Only the MobileID texts carry the creation-day and user condition; by id, the id alone picks
    // the row.
    t.lookupByMobileId = QString::fromLatin1(lookupByMobileId) + erfTag;
    t.lookupById = QString::fromLatin1(lookupById);
    t.insert = QStringLiteral("INSERT INTO ") + QLatin1String(remoteTable) + QStringLiteral(" (")
        + t.insertColumns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + params.join(QStringLiteral(", "))
        + QStringLiteral(")");
    // Gives " UPDATE Z_PRAESENZZEIT   SET ZPZ_LPE_ID = :ZPZ_LPE_ID , ZPZ_Datum = :ZPZ_Datum ,
    // ...". Both updates share it and differ only in their WHERE.
    const QString set = QString::fromLatin1(updatePrefix) + sets.join(QStringLiteral(" , "));
    // :Mandant_ID and :MobileID are not in updateColumns, so they have to be bound beside the SET
    // values for this update to match a row.
    t.updateByMobileId = set + QStringLiteral(" where Mandant_ID = :Mandant_ID and  MobileID = :MobileID ") + erfTag;
    // arg() fills both %1, giving for example " where Mandant_ID = :Mandant_ID and  ZER_ID =
    // :ZER_ID ".
    t.updateById = set + QStringLiteral(" where Mandant_ID = :Mandant_ID and  %1 = :%1 ").arg(id);
    return t;
}
}

// Built once; ZER_ID is the id column, and ZER_ERFDAT with ZER_ERFUSER narrow the MobileID texts.
inline const RecordTexts& Zeiten()
{
    static const RecordTexts t = detail::recordTexts(
        "Z_Erfassung", " UPDATE Z_Erfassung   SET ",
        " select count(*) as anzahl from  Z_ERFASSUNG where Mandant_ID=:Mandant_ID and MobileID=:MobileID  ",
        " select count(*) as anzahl from  Z_ERFASSUNG where Mandant_ID=:Mandant_ID and ZER_ID=:ZER_ID  ", "ZER_ID",
        "ZER_ERFDAT", "ZER_ERFUSER",
        "Mandant_ID, ZER_ID, ZER_LPE, ZER_PRO, ZER_ZKA, ZER_ZKS, ZER_Type, ZER_LA, ZER_Datum, ZER_Tag, ZER_Von, "
        "ZER_Bis, ZER_Std, ZER_Std100, ZER_Text, ZER_Km, ZER_Ansatz, ZER_Betrag, ZER_RechnungsBetrag, ZER_MWSTC, "
        "ZER_StundenFaktor, ZER_Leistung, ZER_KostenStd, ZER_Verrechnet, ZER_VerrechneterBetrag, ZER_ERFDAT, "
        "ZER_ERFUSER, ZER_MUTDAT, ZER_MUTUSER, ZER_MAT_ID, ZER_RKA_ID_A, ZER_RKA_ID_W, ZER_ADR_ID, ZER_Konto, "
        "ZER_GanzerTag, ZER_Eigensch, ZER_Jahr, ZER_Monat, ZER_ZSP_Abteilung, ZER_MWStExkl, ZER_StdETyp, "
        "ZER_ExportNr, ZER_ExportDatum, ZER_ExportUSER, ZER_Verrechnen, ZER_Gesperrt, ZER_SperrUSER, "
        "ZER_SperrDatum, ZER_RDA_ID, ZER_Bezeichnung, ZER_Feiertag, ZER_ID_WEB, ZER_AKT_ID, ZER_SSP_ID, "
        "ZER_MOP_Nr, ZER_MOP_OPKey, ZER_MPR_AuftragNr, ZER_MPR_LosNr, ZER_MPR_Nr, Owner, MobileID, geloescht, "
        "VonIstNULL, BisIstNULL, StdIstNULL, OSVERSION, AppVersion");
    return t;
}

// Built once on Z_PRAESENZZEIT; ZPZ_ID is the id column, so the update by id matches on ZPZ_ID.
inline const RecordTexts& Praesenzzeiten()
{
    static const RecordTexts t = detail::recordTexts(
        "Z_PRAESENZZEIT", " UPDATE Z_PRAESENZZEIT   SET ",
        " select count(*) as anzahl  from  Z_Praesenzzeit where Mandant_ID=:Mandant_ID and MobileID=:MobileID  ",
        " select count(*) as anzahl  from  Z_Praesenzzeit where Mandant_ID=:Mandant_ID and ZPZ_ID=:ZPZ_ID  ", "ZPZ_ID",
        "ZPZ_ERFDAT", "ZPZ_ERFUSER",
        "Mandant_ID, ZPZ_ID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, ZPZ_Bis, ZPZ_Std, ZPZ_Std100, ZPZ_Jahr, ZPZ_Monat, "
        "ZPZ_Tag, ZPZ_ERFDAT, ZPZ_ERFUSER, ZPZ_MUTDAT, ZPZ_MUTUSER, Owner, MobileID, geloescht, VonIstNULL, "
        "BisIstNULL, StdIstNULL, OSVERSION, AppVersion");
    return t;
}

// ---- uploads of team links ----
struct LinkTexts {
    QString lookupByMobileId;
    QString lookupById;
    QString insert;
    QString updateByMobileId;
    QString updateById;
};

namespace detail {
// Unlike the record texts, the link texts are written out by hand: a new link column must be added
// to the insert's columns, its values and the update's SET separately.
inline LinkTexts linkTexts(const char* tableName, const char* idColumnName)
{
    const QString table = QString::fromLatin1(tableName), id = QString::fromLatin1(idColumnName);
    LinkTexts t;
    // A link is its group's (MVT_GUID) link of one record: MobileIDs repeat from day to day and
    // device to device, and a record may have had links of several groups over time.
    const QString gruppe = QStringLiteral(" and MVT_GUID = :MVT_GUID ");
    // For Moravel_Team this reads " select count(*) as anzahl  from  Moravel_Team where
    // Mandant_ID=:Mandant_ID and MVT_MobileID=:MVT_MobileID  ", followed by the group condition.
    t.lookupByMobileId = QStringLiteral(" select count(*) as anzahl  from  %1 where Mandant_ID=:Mandant_ID and MVT_MobileID=:MVT_MobileID  ").arg(table) + gruppe;
    t.lookupById = QStringLiteral(" select count(*) as anzahl  from  %1 where Mandant_ID=:Mandant_ID and %2=:%2  ").arg(table, id) + gruppe;
    // The insert has no group condition; MVT_GUID arrives as one of its ten values.
    t.insert = QStringLiteral(" INSERT INTO %1 (    Mandant_ID , %2  , MVT_MobileID , MVT_GUID , MVT_Inaktiv , MVT_ERFDAT , MVT_ERFUSER  , MVT_MUTDAT , MVT_MUTUSER  , Owner  ) VALUES ( :Mandant_ID , :%2 , :MVT_MobileID , :MVT_GUID , :MVT_Inaktiv , :MVT_ERFDAT , :MVT_ERFUSER , :MVT_MUTDAT , :MVT_MUTUSER , :Owner )")
                   .arg(table, id);
    // The update never writes the id column or MVT_MobileID; they and the tenant only select the
    // row.
    const QString set = QStringLiteral(" UPDATE %1   SET  MVT_GUID = :MVT_GUID , MVT_Inaktiv = :MVT_Inaktiv , MVT_ERFDAT = :MVT_ERFDAT , MVT_ERFUSER = :MVT_ERFUSER , MVT_MUTDAT = :MVT_MUTDAT , MVT_MUTUSER = :MVT_MUTUSER , Owner = :Owner ").arg(table);
    t.updateByMobileId = set + QStringLiteral(" where Mandant_ID = :Mandant_ID and  MVT_MobileID = :MVT_MobileID ") + gruppe;
    t.updateById = set + QStringLiteral(" where Mandant_ID = :Mandant_ID and  %1 = :%1 ").arg(id) + gruppe;
    return t;
}
}

inline const LinkTexts& TeamZER()
{
    static const LinkTexts t = detail::linkTexts("Moravel_Team", "MVT_ZER_ID");
    return t;
}

inline const LinkTexts& TeamZPZ()
{
    static const LinkTexts t = detail::linkTexts("Moravel_TeamZPZ", "MVT_ZPZ_ID");
    return t;
}

// ---- planning ----
// Jobs travel with every column of the remote list that the client writes; teams and members
// as they are. Key lists are never sent: the device reads the server's keys and deletes by key.
namespace Planung {
// Answers no row while the tenant has no SyncVersion row, the case VersionAnlegen covers.
inline constexpr const char* ServerVersion = " select ID_Planung from SyncVersion where Mandant_ID = :Mandant_ID";
// Creates the row only where none exists, so two devices asking at once do not collide.
inline constexpr const char* VersionAnlegen =
    " insert into SyncVersion (Mandant_ID, ID_Planung) select :Mandant_ID, 0 "
    " where not exists (select 1 from SyncVersion where Mandant_ID = :Mandant_ID)";
// Only raises the version: with ID_Planung 7 on the server, binding 5 or 7 changes no row and
// binding 9 sets it to 9, so a slower device cannot set it back.
inline constexpr const char* VersionSetzen =
    " update SyncVersion set ID_Planung = :ID_Planung where Mandant_ID = :Mandant_ID and ID_Planung < :ID_Planung";
// At most 2000 rows a page, oldest stamp first, so the last row holds the page's highest
// MUTTimeStamp. Rows with an Owner set or marked deleted never come down by this text.
inline constexpr const char* Jobs =
    " select top(2000) * from Planung where Mandant_ID = :Mandant_ID and MUTTimeStamp > :MUTTimeStamp "
    " and Owner = 0 and geloescht = 0 order by MUTTimeStamp";
// Teams and members are chosen by their SyncVersion above the bound value, not by MUTTimeStamp,
// and without a row limit.
inline constexpr const char* Teams =
    " select * from Planung_Team where Mandant_ID = :Mandant_ID and SyncVersion > :SyncVersion";
inline constexpr const char* Mitglieder =
    " select * from Planung_TeamPersonal where Mandant_ID = :Mandant_ID and SyncVersion > :SyncVersion";
// Deletes one team by its GUID; its members are deleted by MitgliedLoeschen, not by this text.
inline constexpr const char* TeamLoeschen = " delete from Planung_Team where Mandant_ID = :Mandant_ID and MTM_GUID = :MTM_GUID";
// A team or member goes up as an update of the server's row, or as an insert where the update
// found none: a write the server refuses leaves its row as it was.
inline constexpr const char* TeamAendern =
    " update Planung_Team set MTM_Bezeichnung = :MTM_Bezeichnung, MTM_Farbe = :MTM_Farbe, MTM_ERFDAT = :MTM_ERFDAT, "
    "MTM_ERFUSER = :MTM_ERFUSER, MTM_MUTDAT = :MTM_MUTDAT, MTM_MUTUSER = :MTM_MUTUSER, SyncVersion = :SyncVersion "
    "where Mandant_ID = :Mandant_ID and MTM_GUID = :MTM_GUID";
// The update and this insert take the same nine parameter names, so values bound for one fit the
// other; the same holds for the two member texts.
inline constexpr const char* TeamEinfuegen =
    " insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe, MTM_ERFDAT, MTM_ERFUSER, MTM_MUTDAT, "
    "MTM_MUTUSER, SyncVersion) values (:Mandant_ID, :MTM_GUID, :MTM_Bezeichnung, :MTM_Farbe, :MTM_ERFDAT, :MTM_ERFUSER, "
    ":MTM_MUTDAT, :MTM_MUTUSER, :SyncVersion)";
// A member has no id of its own: team GUID and person id together are its key in the delete and
// the update.
inline constexpr const char* MitgliedLoeschen =
    " delete from Planung_TeamPersonal where Mandant_ID = :Mandant_ID and MTP_GUID_Team = :MTP_GUID_Team "
    "and MTP_LPE_ID = :MTP_LPE_ID";
inline constexpr const char* MitgliedAendern =
    " update Planung_TeamPersonal set MTP_Leader = :MTP_Leader, MTP_ERFDAT = :MTP_ERFDAT, MTP_ERFUSER = :MTP_ERFUSER, "
    "MTP_MUTDAT = :MTP_MUTDAT, MTP_MUTUSER = :MTP_MUTUSER, SyncVersion = :SyncVersion "
    "where Mandant_ID = :Mandant_ID and MTP_GUID_Team = :MTP_GUID_Team and MTP_LPE_ID = :MTP_LPE_ID";
inline constexpr const char* MitgliedEinfuegen =
    " insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, MTP_ERFDAT, MTP_ERFUSER, "
    "MTP_MUTDAT, MTP_MUTUSER, SyncVersion) values (:Mandant_ID, :MTP_GUID_Team, :MTP_LPE_ID, :MTP_Leader, :MTP_ERFDAT, "
    ":MTP_ERFUSER, :MTP_MUTDAT, :MTP_MUTUSER, :SyncVersion)";
// The keys of every type but 'P_PL', which AlleSchluessel includes.
inline constexpr const char* TeamSchluessel =
    " select typ, guid, lpe from Planung_AlleGuids where Mandant_ID = :Mandant_ID and typ <> 'P_PL'";
inline constexpr const char* AlleSchluessel = " select typ, guid, lpe from Planung_AlleGuids where Mandant_ID = :Mandant_ID";
// Answers Anzahl, the number of the tenant's server jobs with that GUID.
inline constexpr const char* JobVorhanden =
    " select count(*) as anzahl from Planung where Mandant_ID = :Mandant_ID and MPL_GUID = :MPL_GUID";
inline constexpr const char* TeamErlaubnis =
    " select PTE_UserID, PTE_TeamGuid from Planung_TeamErlaubnis where Mandant_ID = :Mandant_ID";

// The job columns the device sends, Mandant_ID first: all but what only the server writes.
inline QStringList JobSpalten()
{
    // Not cached: each call splits the list anew. It names 27 columns.
    return detail::split("Mandant_ID, MPL_GUID, MPL_Datum, MPL_Betreff, MPL_Text, MPL_PRO, MPL_RKA_ID_A, MPL_RKA_ID_W, "
                         "MPL_ADR_ID, MPL_MTM_GUID, MPL_ERFDAT, MPL_ERFUSER, MPL_MUTDAT, MPL_MUTUSER, Owner, gesperrt, "
                         "komplett, erledigt, geloescht, ObjektAdresse, ObjektAuftrag, ObjektWerkAuftrag, ObjektProjekt, "
                         "MPL_KA, MPL_Erledigt, MPL_von, MPL_bis");
}
// Built once: " insert into Planung (Mandant_ID, MPL_GUID, ...) values (:Mandant_ID, :MPL_GUID,
// ...)", with one parameter per column.
inline const QString& JobEinfuegen()
{
    static const QString t = [] {
        const QStringList c = JobSpalten();
        QStringList p;
        for (const QString& n : c)
            p << QStringLiteral(":") + n;
        return QStringLiteral(" insert into Planung (") + c.join(QStringLiteral(", ")) + QStringLiteral(") values (")
            + p.join(QStringLiteral(", ")) + QStringLiteral(")");
    }();
    return t;
}
// The 25 columns other than Mandant_ID and MPL_GUID are set. Those two only pick the row, so an
// update never changes a job's GUID.
inline const QString& JobAendern()
{
    static const QString t = [] {
        QStringList sets;
        for (const QString& n : JobSpalten())
            if (n != QLatin1String("Mandant_ID") && n != QLatin1String("MPL_GUID"))
                sets << n + QStringLiteral(" = :") + n;
        return QStringLiteral(" update Planung set ") + sets.join(QStringLiteral(", "))
            + QStringLiteral(" where Mandant_ID = :Mandant_ID and MPL_GUID = :MPL_GUID");
    }();
    return t;
}
}

// ---- photos and the day dump ----
// The photo's row, inserted only after its file arrived; the same batch answers the new id.
inline constexpr const char* FotoEinfuegen =
    " INSERT INTO Moravel_Fotos ( Mandant_ID , PIC_ObjTyp , PIC_ObjID , PIC_BildName , PIC_TimeStamp , PIC_User , "
    "MobileID , Owner , OwnerFTP , PIC_ZER_ID ) VALUES ( :Mandant_ID , :PIC_ObjTyp , :PIC_ObjID , :PIC_BildName , "
    ":PIC_TimeStamp , :PIC_User , :MobileID , 0 , 1 , :PIC_ZER_ID ) ; SELECT SCOPE_IDENTITY() AS ID ";

// One dump table: its columns in the INSERT's order with the type each value is bound as.
struct DumpTexts {
    // localTable and dayColumn are carried for the caller; insert names only the remote Dump_
    // table.
    QString localTable;
    QString dayColumn;
    QString insert;
    QStringList columns;
    // The type lists name every column but Mandant_ID: in DumpPraesenzzeiten, 10 integers, 2
    // texts, 7 date-times and 1 decimal cover 20 of its 21 columns.
    QStringList integers, texts, dateTimes, decimals;
};

namespace detail {
inline DumpTexts dumpTexts(const char* remoteTable, const char* localTable, const char* dayColumn, const char* columns,
                           const char* integers, const char* texts, const char* dateTimes, const char* decimals)
{
    DumpTexts t;
    t.localTable = QString::fromLatin1(localTable);
    t.dayColumn = QString::fromLatin1(dayColumn);
    t.columns = split(columns);
    t.integers = split(integers);
    t.texts = split(texts);
    t.dateTimes = split(dateTimes);
    t.decimals = split(decimals);
    QStringList params;
    for (const QString& c : t.columns)
        params << QStringLiteral(":") + c;
    // For DumpPraesenzzeiten: " INSERT INTO Dump_Z_PRAESENZZEIT ( Mandant_ID , ZPZ_ID , ... )
    // VALUES ( :Mandant_ID , :ZPZ_ID , ... ) ".
    t.insert = QStringLiteral(" INSERT INTO ") + QLatin1String(remoteTable) + QStringLiteral(" ( ")
        + t.columns.join(QStringLiteral(" , ")) + QStringLiteral(" ) VALUES ( ") + params.join(QStringLiteral(" , "))
        + QStringLiteral(" ) ");
    return t;
}
}

inline const DumpTexts& DumpZeiten()
{
    static const DumpTexts t = detail::dumpTexts(
        "Dump_Z_Erfassung", "Z_Erfassung", "ZER_Datum",
        "Mandant_ID, ZER_ID, ZER_LPE, ZER_PRO, ZER_ZKA, ZER_ZKS, ZER_Type, ZER_LA, ZER_Datum, ZER_Tag, ZER_Von, "
        "ZER_Bis, ZER_Std, ZER_Std100, ZER_Text, ZER_Km, ZER_Ansatz, ZER_Betrag, ZER_RechnungsBetrag, ZER_MWSTC, "
        "ZER_StundenFaktor, ZER_Leistung, ZER_KostenStd, ZER_Verrechnet, ZER_VerrechneterBetrag, ZER_ERFDAT, "
        "ZER_ERFUSER, ZER_MUTDAT, ZER_MUTUSER, ZER_MAT_ID, ZER_RKA_ID_A, ZER_RKA_ID_W, ZER_ADR_ID, ZER_Konto, "
        "ZER_GanzerTag, ZER_Eigensch, ZER_Jahr, ZER_Monat, ZER_ZSP_Abteilung, ZER_MWStExkl, ZER_StdETyp, "
        "ZER_ExportNr, ZER_ExportDatum, ZER_ExportUSER, ZER_Verrechnen, ZER_Gesperrt, ZER_SperrUSER, "
        "ZER_SperrDatum, ZER_RDA_ID, ZER_Bezeichnung, ZER_Feiertag, ZER_ID_WEB, ZER_AKT_ID, ZER_SSP_ID, "
        "ZER_MOP_Nr, ZER_MOP_OPKey, ZER_MPR_AuftragNr, ZER_MPR_LosNr, ZER_MPR_Nr, gesperrt, komplett, Owner, "
        "MobileID, ZeitStempel",
        "ZER_ID, ZER_LPE, ZER_PRO, ZER_Type, ZER_Km, ZER_MWSTC, ZER_Leistung, ZER_Verrechnet, ZER_MAT_ID, "
        "ZER_RKA_ID_A, ZER_RKA_ID_W, ZER_ADR_ID, ZER_GanzerTag, ZER_Eigensch, ZER_Jahr, ZER_Monat, ZER_MWStExkl, "
        "ZER_StdETyp, ZER_Gesperrt, ZER_RDA_ID, ZER_ID_WEB, ZER_AKT_ID, ZER_SSP_ID, ZER_MOP_OPKey, "
        "ZER_MPR_AuftragNr, ZER_MPR_LosNr, gesperrt, komplett, Owner, MobileID",
        "ZER_ZKA, ZER_ZKS, ZER_LA, ZER_Tag, ZER_Text, ZER_ERFUSER, ZER_MUTUSER, ZER_Konto, ZER_ZSP_Abteilung, "
        "ZER_ExportNr, ZER_ExportUSER, ZER_Verrechnen, ZER_SperrUSER, ZER_Bezeichnung, ZER_Feiertag, ZER_MOP_Nr, "
        "ZER_MPR_Nr",
        "ZER_Datum, ZER_Von, ZER_Bis, ZER_Std, ZER_ERFDAT, ZER_MUTDAT, ZER_ExportDatum, ZER_SperrDatum, ZeitStempel",
        "ZER_Std100, ZER_Ansatz, ZER_Betrag, ZER_RechnungsBetrag, ZER_StundenFaktor, ZER_KostenStd, "
        "ZER_VerrechneterBetrag");
    return t;
}

inline const DumpTexts& DumpPraesenzzeiten()
{
    static const DumpTexts t = detail::dumpTexts(
        "Dump_Z_PRAESENZZEIT", "Z_Praesenzzeit", "ZPZ_Datum",
        "Mandant_ID, ZPZ_ID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, ZPZ_Bis, ZPZ_Std, ZPZ_Std100, ZPZ_Jahr, ZPZ_Monat, "
        "ZPZ_Tag, ZPZ_ERFDAT, ZPZ_ERFUSER, ZPZ_MUTDAT, ZPZ_MUTUSER, SyncVersion, gesperrt, komplett, Owner, "
        "MobileID, ZeitStempel",
        "ZPZ_ID, ZPZ_LPE_ID, ZPZ_Jahr, ZPZ_Monat, ZPZ_Tag, SyncVersion, gesperrt, komplett, Owner, MobileID",
        "ZPZ_ERFUSER, ZPZ_MUTUSER", "ZPZ_Datum, ZPZ_Von, ZPZ_Bis, ZPZ_Std, ZPZ_ERFDAT, ZPZ_MUTDAT, ZeitStempel",
        "ZPZ_Std100");
    return t;
}

// ---- the catalogue ----
struct Entry {
    const char* step;
    QString sql;
};

// Builds a fresh list at each call: 10 single texts, 5 texts for each of the two record tables and
// the two link tables, and 18 planning texts, 48 entries in all.
inline std::vector<Entry> All()
{
    // Appended only to the two AufServer texts, the ones ending in "Mandant_ID = "; every other
    // text binds the tenant as a parameter.
    const QString tenant = QStringLiteral("1");
    std::vector<Entry> all = {
        {"MeldeClientAenderung", QString::fromLatin1(ClientAenderung)},
        {"GibServerZeitstempel", QString::fromLatin1(ServerZeitstempel)},
        {"MarkiereFehlendeAufServer (time entries)", ZerAufServer() + tenant},
        {"MarkiereFehlendeAufServer (attendance)", ZpzAufServer() + tenant},
        {"PruefeCrypto", QString::fromLatin1(CryptoPruefung)},
        {"ZaehleServerAenderungen", QString::fromLatin1(ServerAenderungen)},
        {"LadeMandantEinstellungen", QString::fromLatin1(MandantEinstellungen)},
        {"LadeFotosHoch", QString::fromLatin1(FotoEinfuegen)},
        {"TagesDumpHochladen (time entries)", DumpZeiten().insert},
        {"TagesDumpHochladen (attendance)", DumpPraesenzzeiten().insert},
    };
    // Each record table adds its texts in this order: look-up by MobileID, look-up by id, insert,
    // update by MobileID, update by id. The link tables below follow the same order.
    for (const auto& [step, r] : {std::pair<const char*, const RecordTexts*>{"SendeZeiten", &Zeiten()},
                                  std::pair<const char*, const RecordTexts*>{"SendePraesenzzeiten", &Praesenzzeiten()}})
        for (const QString* sql : {&r->lookupByMobileId, &r->lookupById, &r->insert, &r->updateByMobileId, &r->updateById})
            all.push_back({step, *sql});
    for (const auto& [step, l] : {std::pair<const char*, const LinkTexts*>{"SendeTeamZER", &TeamZER()},
                                  std::pair<const char*, const LinkTexts*>{"SendeTeamZPZ", &TeamZPZ()}})
        for (const QString* sql : {&l->lookupByMobileId, &l->lookupById, &l->insert, &l->updateByMobileId, &l->updateById})
            all.push_back({step, *sql});
    // The braced list is a temporary that the range-for keeps alive until the loop ends.
    for (const auto& [step, sql] : std::initializer_list<std::pair<const char*, QString>>{
             {"GibOderErstelleServerSyncVersion", QString::fromLatin1(Planung::ServerVersion)},
             {"GibOderErstelleServerSyncVersion", QString::fromLatin1(Planung::VersionAnlegen)},
             {"SetzeServerSyncVersion", QString::fromLatin1(Planung::VersionSetzen)},
             {"LadePlanung (jobs)", QString::fromLatin1(Planung::Jobs)},
             {"LadePlanung (teams)", QString::fromLatin1(Planung::Teams)},
             {"LadePlanung (members)", QString::fromLatin1(Planung::Mitglieder)},
             {"SendeTeams", QString::fromLatin1(Planung::TeamAendern)},
             {"SendeTeams", QString::fromLatin1(Planung::TeamEinfuegen)},
             {"SendeTeams", QString::fromLatin1(Planung::MitgliedAendern)},
             {"SendeTeams", QString::fromLatin1(Planung::MitgliedEinfuegen)},
             {"BereinigeServerTeams", QString::fromLatin1(Planung::TeamLoeschen)},
             {"BereinigeServerTeams", QString::fromLatin1(Planung::MitgliedLoeschen)},
             {"BereinigeServerTeams", QString::fromLatin1(Planung::TeamSchluessel)},
             {"BereinigePlanung", QString::fromLatin1(Planung::AlleSchluessel)},
             {"SendePlanung", QString::fromLatin1(Planung::JobVorhanden)},
             {"SendePlanung", Planung::JobEinfuegen()},
             {"SendePlanung", Planung::JobAendern()},
             {"LadeTeamErlaubnis", QString::fromLatin1(Planung::TeamErlaubnis)},
         })
        all.push_back({step, sql});
    return all;
}

}
