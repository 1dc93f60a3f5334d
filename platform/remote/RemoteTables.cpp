/*
 * Builds the fixed list of remote table and view definitions once and answers lookups on it. Small
 * builders in the anonymous namespace assemble the column lists: withTenant puts Mandant_ID first,
 * stamped adds the change stamp and deletion flag at the end, and inClear makes clear-text copies.
 * baseTables sets the table order, and buildTables then appends the change view and the
 * planning-key view; the change view's SELECT is generated from the tables' change codes.
 * remoteTables keeps the result in a function-local static, so the pointers and references from
 * findRemoteTable, findRemoteColumn and remoteChangeCodes stay valid for the program's life.
 * remoteServerSchemaSql turns the same list into CREATE TABLE statements, with every CREATE VIEW
 * after all the tables.
 */
#include "RemoteTables.h"

namespace {

using K = RemoteKind;
namespace F = RemoteColumnFlag;

using Columns = std::vector<RemoteColumnDef>;

// localName defaults to empty, which RemoteColumnDef::local() reads as "the same as the remote
// name". The name is read as UTF-8, so a name such as LPE_Kürzel keeps its umlaut.
RemoteColumnDef col(const char* name, RemoteKind kind, unsigned flags = F::None, const char* localName = "")
{
    return {QString::fromUtf8(name), kind, flags, QString::fromUtf8(localName)};
}

// Appends columns of one kind, for the long runs of alike columns.
void addAll(Columns& columns, RemoteKind kind, std::initializer_list<const char*> names)
{
    // Every name gets the same kind and no flags, so a column that needs a flag must be added with
    // col on its own, as ZER_Text and OSVERSION are.
    for (const char* n : names)
        columns.push_back(col(n, kind));
}

// Mandant_ID is always the first column, as RemoteTableDef's column order requires. The columns in
// rest follow in their given order. tenantKind and tenantFlags exist so that Z_KOSTENART and
// Z_KOSTENSTELLE can mark their tenant column ReadAsText.
Columns withTenant(Columns rest, RemoteKind tenantKind = K::Int, unsigned tenantFlags = F::None)
{
    Columns columns{col("Mandant_ID", tenantKind, tenantFlags)};
    columns.insert(columns.end(), rest.begin(), rest.end());
    return columns;
}

// Tables that the client downloads by change stamp carry the server's stamp and deletion flag last.
Columns stamped(Columns columns)
{
    // The stamp is ServerMaintained, so the client never writes it. remoteHasChangeStamp later
    // tests only for MUTTimeStamp and relies on this helper adding both columns together.
    columns.push_back(col("MUTTimeStamp", K::Dt, F::ServerMaintained));
    columns.push_back(col("FlagGeloescht", K::Bool, F::ReadOnly));
    return columns;
}

// The trailing {} leaves viewSql empty, so isView() is false and the entry is a table. The default
// empty code keeps the table out of the change view and out of remoteChangeCodes.
RemoteTableDef table(const char* name, Columns columns, QStringList key, const char* code = "")
{
    return {QString::fromLatin1(name), std::move(columns), std::move(key), QString::fromLatin1(code), {}};
}

Columns addressColumns()
{
    // Only the two ids are numbers; every other address column is added as enciphered text.
    Columns c{col("ADR_ID", K::Int), col("ADR_Nr", K::Int)};
    addAll(c, K::Enc, {"ADR_Sortierung", "ADR_Anrede", "ADR_Name", "ADR_Vorname", "ADR_Zusatz", "ADR_Strasse",
                       "ADR_Postfach", "ADR_Land", "ADR_PLZ", "ADR_Ort", "ADR_Kanton", "ADR_Tel1", "ADR_FAX",
                       "ADR_Tel2", "ADR_TEL3BESCHR", "ADR_TEL3", "ADR_TEL4BESCHR", "ADR_TEL4", "ADR_Email"});
    return c;
}

Columns groupColumns()
{
    // BER_Buchungssperre is a date between two runs of integers. It is therefore pushed between
    // the two addAll calls so that the statements' column order is kept.
    Columns c{col("BER_ID", K::Int), col("BER_Bezeichnung", K::Enc), col("BER_Praesenzzeit", K::Int),
              col("BER_Typ", K::Txt), col("BER_Art", K::Txt)};
    addAll(c, K::Int, {"BER_KS", "BER_Fakt", "BER_ZPZ_startstop", "BER_ZER_startstop", "BER_DatumMutieren",
                       "BER_Status4Mutieren", "BER_TageVeraenderbar", "BER_InZukunftErlauben"});
    c.push_back(col("BER_Buchungssperre", K::Dt));
    addAll(c, K::Int, {"BER_ZPZ_automatik", "BER_Runden", "BER_Planung", "BER_Teamerfassung", "BER_ZERnurAnsicht",
                       "BER_Mitternacht", "BER_TeamPraesenzzeit", "BER_MitternachtStunden", "BER_TeamLight"});
    return c;
}

Columns orderColumns()
{
    // The same list serves both R_KAUFTRAG and R_KWERKAUFTRAG, so a column change here changes
    // both tables.
    return {col("RKA_ID", K::Int),          col("RKA_ADR_ID", K::Int),       col("RKA_ExtAufNr", K::Enc),
            col("RKA_PRO", K::Int),         col("RKA_Bezeichnung", K::Enc),  col("RKA_Status", K::Enc),
            col("RKA_StatusText", K::Enc),  col("RKA_Datum1", K::Dt),        col("RKA_Datum2", K::Dt),
            col("RKA_RechnungOrig", K::Int), col("RKA_KS", K::Enc),          col("FakturaCode", K::Enc)};
}

Columns costTypeColumns()
{
    // ZKA_Nr is clear text (Txt) and is part of the table's key keyOf("ZKA_Nr"), while most of the
    // descriptive texts are Enc.
    return {col("ZKA_Nr", K::Txt),        col("ZKA_Bezeichnung", K::Enc), col("ZKA_TYPE", K::Int),
            col("ZKA_StundenFaktor", K::Num), col("ZKA_Leistung", K::Int), col("ZKA_Spesen", K::Bool),
            col("ZKA_KmAnsatz", K::Num),  col("ZKA_MWSTC", K::Int),       col("ZKA_MWSTExcl", K::Int),
            col("ZKA_Konto", K::Enc),     col("ZKA_Eigensch", K::Int),    col("ZKA_KS", K::Enc),
            col("ZKA_StdETyp", K::Int),   col("ZKA_Lohnart", K::Enc),     col("ZKA_LohnartStd", K::Enc),
            col("ZKA_Verrechnen", K::Enc), col("ZKA_Inaktiv", K::Int)};
}

Columns materialPriceColumns()
{
    Columns c{col("MAT_ID", K::Int), col("MAT_AktiveWaehrung", K::Int)};
    // These are 24 floating-point price columns. MAT_MAF_NR comes after them and, together with
    // Mandant_ID and MAT_ID, forms the three-column key of M_MaterialPreise.
    addAll(c, K::Num, {"MAT_AktuellerEP", "MAT_AktuellerEP_EURO", "MAT_VPKalkuliert", "MAT_VPKalkuliert_EURO",
                       "MAT_VP1", "MAT_VP2", "MAT_VP3", "MAT_VP4", "MAT_VP5", "MAT_VP6", "MAT_VP7", "MAT_VP8",
                       "MAT_VP9", "MAT_Aktionspreis", "MAT_VP1_EURO", "MAT_VP2_EURO", "MAT_VP3_EURO",
                       "MAT_VP4_EURO", "MAT_VP5_EURO", "MAT_VP6_EURO", "MAT_VP7_EURO", "MAT_VP8_EURO",
                       "MAT_VP9_EURO", "MAT_Aktionspreis_EURO"});
    c.push_back(col("MAT_MAF_NR", K::Int));
    return c;
}

// The team links of time entries and of attendance records differ only in the record's id column.
Columns teamLinkColumns(const char* recordIdColumn)
{
    // Only the first column differs: Moravel_TeamZPZ passes MVT_ZPZ_ID and Moravel_Team passes
    // MVT_ZER_ID. All other columns, their kinds and their order are identical.
    return {col(recordIdColumn, K::Int),  col("MVT_MobileID", K::Int), col("MVT_GUID", K::Guid),
            col("MVT_Inaktiv", K::Bool),  col("MVT_ERFDAT", K::Dt),    col("MVT_ERFUSER", K::Enc),
            col("MVT_MUTDAT", K::Dt),     col("MVT_MUTUSER", K::Enc),  col("Owner", K::Int)};
}

// Time-entry columns from ZER_ID to ZER_MPR_Nr: the part that the upload, the download and the
// day dump share.
Columns timeEntryBodyColumns()
{
    // ZER_Text's LongText is the only flag in this body. inClear removes it for the dump table,
    // and ZER_Text is then bound as plain text.
    return {col("ZER_ID", K::Int),            col("ZER_LPE", K::Int),             col("ZER_PRO", K::Int),
            col("ZER_ZKA", K::Enc),           col("ZER_ZKS", K::Enc),             col("ZER_Type", K::Int),
            col("ZER_LA", K::Enc),            col("ZER_Datum", K::Dt),            col("ZER_Tag", K::Enc),
            col("ZER_Von", K::Dt),            col("ZER_Bis", K::Dt),              col("ZER_Std", K::Dt),
            col("ZER_Std100", K::Num),        col("ZER_Text", K::Enc, F::LongText), col("ZER_Km", K::Int),
            col("ZER_Ansatz", K::Num),        col("ZER_Betrag", K::Num),          col("ZER_RechnungsBetrag", K::Num),
            col("ZER_MWSTC", K::Int),         col("ZER_StundenFaktor", K::Num),   col("ZER_Leistung", K::Int),
            col("ZER_KostenStd", K::Num),     col("ZER_Verrechnet", K::Int),      col("ZER_VerrechneterBetrag", K::Num),
            col("ZER_ERFDAT", K::Dt),         col("ZER_ERFUSER", K::Enc),         col("ZER_MUTDAT", K::Dt),
            col("ZER_MUTUSER", K::Enc),       col("ZER_MAT_ID", K::Int),          col("ZER_RKA_ID_A", K::Int),
            col("ZER_RKA_ID_W", K::Int),      col("ZER_ADR_ID", K::Int),          col("ZER_Konto", K::Enc),
            col("ZER_GanzerTag", K::Int),     col("ZER_Eigensch", K::Int),        col("ZER_Jahr", K::Int),
            col("ZER_Monat", K::Int),         col("ZER_ZSP_Abteilung", K::Enc),   col("ZER_MWStExkl", K::Int),
            col("ZER_StdETyp", K::Int),       col("ZER_ExportNr", K::Enc),        col("ZER_ExportDatum", K::Dt),
            col("ZER_ExportUSER", K::Enc),    col("ZER_Verrechnen", K::Enc),      col("ZER_Gesperrt", K::Int),
            col("ZER_SperrUSER", K::Enc),     col("ZER_SperrDatum", K::Dt),       col("ZER_RDA_ID", K::Int),
            col("ZER_Bezeichnung", K::Enc),   col("ZER_Feiertag", K::Enc),        col("ZER_ID_WEB", K::Int),
            col("ZER_AKT_ID", K::Int),        col("ZER_SSP_ID", K::Int),          col("ZER_MOP_Nr", K::Enc),
            col("ZER_MOP_OPKey", K::Int),     col("ZER_MPR_AuftragNr", K::Int),   col("ZER_MPR_LosNr", K::Int),
            col("ZER_MPR_Nr", K::Enc)};
}

Columns timeEntryColumns()
{
    // The dump table takes only the body. The Objekt columns, the six integers and the two version
    // texts below exist only in Z_Erfassung.
    Columns c = timeEntryBodyColumns();
    for (const char* n : {"ObjektAdresse", "ObjektAuftrag", "ObjektWerkAuftrag", "ObjektProjekt"})
        c.push_back(col(n, K::Enc, F::ReadOnly));
    // This integer order (Owner, MobileID, geloescht) differs from the attendance list's order.
    // Each table's statements must follow their own list.
    addAll(c, K::Int, {"Owner", "MobileID", "geloescht", "VonIstNULL", "BisIstNULL", "StdIstNULL"});
    // The two version texts are WriteOnly: the client sends them on upload and never reads them
    // back.
    c.push_back(col("OSVERSION", K::Txt, F::WriteOnly));
    c.push_back(col("AppVersion", K::Txt, F::WriteOnly));
    return c;
}

// Attendance columns from ZPZ_ID to ZPZ_MUTUSER, shared with the day dump.
Columns attendanceBodyColumns()
{
    return {col("ZPZ_ID", K::Int),     col("ZPZ_LPE_ID", K::Int),  col("ZPZ_Datum", K::Dt),
            col("ZPZ_Von", K::Dt),     col("ZPZ_Bis", K::Dt),      col("ZPZ_Std", K::Dt),
            col("ZPZ_Std100", K::Num), col("ZPZ_Jahr", K::Int),    col("ZPZ_Monat", K::Int),
            col("ZPZ_Tag", K::Int),    col("ZPZ_ERFDAT", K::Dt),   col("ZPZ_ERFUSER", K::Enc),
            col("ZPZ_MUTDAT", K::Dt),  col("ZPZ_MUTUSER", K::Enc)};
}

Columns attendanceColumns()
{
    Columns c = attendanceBodyColumns();
    // Here the order is geloescht, MobileID, Owner, not the time-entry order. Copying one list
    // into the other would shift the columns of the statements.
    addAll(c, K::Int, {"geloescht", "MobileID", "Owner", "VonIstNULL", "BisIstNULL", "StdIstNULL"});
    c.push_back(col("OSVERSION", K::Txt, F::WriteOnly));
    c.push_back(col("AppVersion", K::Txt, F::WriteOnly));
    return c;
}

// The dump tables hold every text in clear.
Columns inClear(Columns columns)
{
    // Every Enc column becomes Txt and every column loses all its flags. remoteEncipheredColumns
    // therefore returns an empty list for both dump tables.
    for (RemoteColumnDef& c : columns) {
        if (c.kind == K::Enc)
            c.kind = K::Txt;
        c.flags = F::None;
    }
    return columns;
}

// The integers keep the given order and ZeitStempel follows them. For example, the time-entry dump
// ends with gesperrt, komplett, Owner, MobileID, ZeitStempel, and the attendance dump has
// SyncVersion in front.
Columns dumpTail(std::initializer_list<const char*> ints)
{
    Columns c;
    addAll(c, K::Int, ints);
    c.push_back(col("ZeitStempel", K::Dt));
    return c;
}

// a is taken by value and returned with b appended, so neither argument's caller-side list
// changes.
Columns concat(Columns a, const Columns& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Columns planningColumns()
{
    // MPL_OrderNr and MPL_TER_Backcolor are ReadOnly and only downloaded. MPL_Text is a LongText.
    Columns c{col("MPL_GUID", K::Guid), col("MPL_Datum", K::Dt), col("MPL_OrderNr", K::Int, F::ReadOnly),
              col("MPL_Betreff", K::Enc), col("MPL_Text", K::Enc, F::LongText)};
    addAll(c, K::Int, {"MPL_PRO", "MPL_RKA_ID_A", "MPL_RKA_ID_W", "MPL_ADR_ID"});
    c.push_back(col("MPL_MTM_GUID", K::Guid));
    c.push_back(col("MPL_ERFDAT", K::Dt));
    c.push_back(col("MPL_ERFUSER", K::Enc));
    c.push_back(col("MPL_MUTDAT", K::Dt));
    c.push_back(col("MPL_MUTUSER", K::Enc));
    addAll(c, K::Int, {"Owner", "gesperrt", "komplett", "erledigt", "geloescht"});
    addAll(c, K::Enc, {"ObjektAdresse", "ObjektAuftrag", "ObjektWerkAuftrag", "ObjektProjekt", "MPL_KA"});
    c.push_back(col("MPL_Erledigt", K::Int));
    c.push_back(col("MPL_von", K::Dt));
    c.push_back(col("MPL_bis", K::Dt));
    c.push_back(col("MPL_TER_Backcolor", K::Enc, F::ReadOnly));
    return c;
}

// This key is for tables that hold at most one row per tenant: Mandant and SyncVersion.
const QStringList tenantKey{"Mandant_ID"};

// A two-part key, so the same record id can occur under different Mandant_ID values. For example,
// keyOf("ADR_ID") gives {Mandant_ID, ADR_ID}.
QStringList keyOf(const char* column)
{
    return {"Mandant_ID", QString::fromLatin1(column)};
}

std::vector<RemoteTableDef> baseTables()
{
    std::vector<RemoteTableDef> t;
    // Mandant is not wrapped in withTenant because its own first column is already Mandant_ID. It
    // has no stamp and no change code.
    t.push_back(table("Mandant",
                      {col("Mandant_ID", K::Int), col("Mandant_PIN", K::Int), col("Mandant_Kennwort", K::Txt),
                       col("Mandant_inaktiv", K::Int), col("Mandant_Firma", K::Txt), col("Mandant_Status", K::Int),
                       col("Mandant_PlanungAktiv", K::Int), col("Mandant_ServerVersion", K::Int),
                       col("Mandant_CryptoCheck", K::Txt), col("Mandant_MaxAlterZeiten", K::Int),
                       col("Mandant_BarcodeScanAktiv", K::Int)},
                      tenantKey));
    // SyncVersion has no change stamp, so remoteHasChangeStamp is false for it and it never
    // appears in the change view.
    t.push_back(table("SyncVersion", withTenant({col("dtServer", K::Dt), col("dtClients", K::Dt), col("ID_Planung", K::Int)}),
                      tenantKey));

    // Master data, in the order of the download.
    t.push_back(table("A_Adressen", stamped(withTenant(addressColumns())), keyOf("ADR_ID"), "A_A"));
    // LPE_Kürzel is the only column here with a different local name. local() returns LPE_Kuerzel
    // for it.
    t.push_back(table("A_Personal",
                      stamped(withTenant({col("LPE_ID", K::Int), col("LPE_Nr", K::Int), col("LPE_Suchbez", K::Enc),
                                          col("LPE_Kürzel", K::Enc, F::None, "LPE_Kuerzel"),
                                          col("LPE_KostenStd", K::Num), col("LPE_VerrechnenStd", K::Num),
                                          col("LPE_Kennwort", K::Enc)})),
                      keyOf("LPE_ID"), "A_P"));
    t.push_back(table("Moravel_Gruppen", stamped(withTenant(groupColumns())), keyOf("BER_ID"), "U_G"));
    t.push_back(table("Moravel_GruppenKA",
                      stamped(withTenant({col("GKA_ID", K::Int), col("GKA_BER_ID", K::Int), col("GKA_KA", K::Enc)})),
                      keyOf("GKA_ID"), "U_K"));
    t.push_back(table("Moravel_GruppenKS",
                      stamped(withTenant({col("GKS_ID", K::Int), col("GKS_BER_ID", K::Int), col("GKS_KS", K::Enc)})),
                      keyOf("GKS_ID"), "U_S"));
    t.push_back(table("Moravel_GruppenTeam",
                      stamped(withTenant({col("GTE_ID", K::Int), col("GTE_BER_ID", K::Int), col("GTE_LPE", K::Int)})),
                      keyOf("GTE_ID"), "U_T"));
    t.push_back(table("Moravel_User",
                      stamped(withTenant({col("USR_UserID", K::Int), col("USR_UserName", K::Enc),
                                          col("USR_Kurz", K::Enc), col("USR_UserPW", K::Enc),
                                          col("USR_BER_ID", K::Int), col("USR_UserBO", K::Int)})),
                      keyOf("USR_UserID"), "U_U"));
    t.push_back(table("P_PROJEKT",
                      stamped(withTenant({col("PRO_ID", K::Int), col("PRO_Nr", K::Enc), col("PRO_Bezeichnung", K::Enc),
                                          col("PRO_Start", K::Dt), col("PRO_Ende", K::Dt),
                                          col("PRO_Beschreibung", K::Enc), col("PRO_Erledigt", K::Bool),
                                          col("PRO_KS", K::Enc), col("FakturaCode", K::Enc), col("PRO_ADR1", K::Int),
                                          col("PRO_ADR2", K::Int), col("PRO_ADRRechnung", K::Int),
                                          col("FilterZahl1", K::Int)})),
                      keyOf("PRO_ID"), "P_P"));
    t.push_back(table("P_PROJEKTPHASEN",
                      stamped(withTenant({col("PPH_ID", K::Int), col("PPH_PRO_ID", K::Int), col("PPH_PRO_ID_VL", K::Int),
                                          col("PPH_Nr", K::Enc), col("PPH_Bezeichnung", K::Enc),
                                          col("PPH_Memo", K::Txt), col("PPH_Start", K::Dt), col("PPH_Ende", K::Dt),
                                          col("PPH_Inaktiv", K::Int)})),
                      keyOf("PPH_ID"), "P_1"));
    t.push_back(table("P_PROJEKTPHASEN_DETAIL",
                      stamped(withTenant({col("PPD_ID", K::Int), col("PPD_PPH_ID", K::Int), col("PPD_ZKA_Nr", K::Enc)})),
                      keyOf("PPD_ID"), "P_2"));
    t.push_back(table("R_KAUFTRAG", stamped(withTenant(orderColumns())), keyOf("RKA_ID"), "R_A"));
    t.push_back(table("R_KWERKAUFTRAG", stamped(withTenant(orderColumns())), keyOf("RKA_ID"), "R_W"));
    // The extra arguments mark the tenant column ReadAsText, so the client reads Mandant_ID as
    // text in this table.
    t.push_back(table("Z_KOSTENART", stamped(withTenant(costTypeColumns(), K::Int, F::ReadAsText)), keyOf("ZKA_Nr"),
                      "Z_KA"));
    t.push_back(table("Z_KOSTENSTELLE",
                      stamped(withTenant({col("ZKS_Nr", K::Txt), col("ZKS_Bezeichnung", K::Enc)}, K::Int, F::ReadAsText)),
                      keyOf("ZKS_Nr"), "Z_KS"));
    t.push_back(table("Moravel_Filter",
                      stamped(withTenant({col("MVF_ID", K::Int), col("MVF_BER_ID", K::Int), col("MVF_Tabelle", K::Enc),
                                          col("MVF_Name", K::Enc), col("MVF_SQL", K::Enc),
                                          col("MVF_Standard", K::Bool)})),
                      keyOf("MVF_ID"), "MVF"));
    // The team links have an empty key: the server keeps them by rowid only. They are still
    // stamped and coded, so their changes reach the change view.
    t.push_back(table("Moravel_TeamZPZ", stamped(withTenant(teamLinkColumns("MVT_ZPZ_ID"))), {}, "ZPT"));
    t.push_back(table("Moravel_Team", stamped(withTenant(teamLinkColumns("MVT_ZER_ID"))), {}, "ZET"));

    // Materials are fetched by their own stamps; their codes only feed the progress count.
    Columns material{col("MAT_ID", K::Int), col("MAT_SP", K::Int)};
    // These seven descriptive texts travel enciphered, and MAT_ID and MAT_SP stay numbers.
    addAll(material, K::Enc, {"MAT_Nr", "MAT_AlternativNr", "MAT_EANCODE", "MAT_BerCode", "MAT_Suchbezeichnung",
                              "MAT_Gruppe", "MAT_Mengeneinheit"});
    material.push_back(col("MAT_Preiseinheit", K::Num));
    material.push_back(col("MAT_Bezeichnung", K::Enc));
    material.push_back(col("MTE_ZusatzText", K::Enc, F::LongText));
    // The code M_MA is not in clientTestedCodes, so remoteChangeCodes marks it as counted only.
    t.push_back(table("M_Material", stamped(withTenant(material)), keyOf("MAT_ID"), "M_MA"));
    t.push_back(table("M_MaterialPreise", stamped(withTenant(materialPriceColumns())),
                      {"Mandant_ID", "MAT_ID", "MAT_MAF_NR"}, "M_MP"));

    // Records of the devices. Uploads arrive with the device's negative ids, which several devices
    // may share, so the server keeps them by row only and its office assigns the real ids.
    t.push_back(table("Z_Erfassung", stamped(withTenant(timeEntryColumns())), {}, "Z_ER"));
    // Attendance records follow the same rule as time entries: an empty key, with the server
    // keeping them by row.
    t.push_back(table("Z_PRAESENZZEIT", stamped(withTenant(attendanceColumns())), {}, "Z_PZ"));

    // The photos are neither stamped nor coded. PIC_ID is an Identity column, so serverColumnSql
    // makes it the table's own autoincrement key, and the empty key list avoids a second PRIMARY
    // KEY clause.
    t.push_back(table("Moravel_Fotos",
                      withTenant({col("PIC_ID", K::Int, F::Identity), col("PIC_ObjTyp", K::Txt),
                                  col("PIC_ObjID", K::Int), col("PIC_BildName", K::Txt), col("PIC_TimeStamp", K::Dt),
                                  col("PIC_User", K::Txt), col("MobileID", K::Int64), col("Owner", K::Int),
                                  col("OwnerFTP", K::Int), col("PIC_ZER_ID", K::Int64)}),
                      {}));
    // Each dump table has Mandant_ID first, then the body in clear, then its tail. It has no
    // stamp, no code and no key, so rows are kept by rowid.
    t.push_back(table("Dump_Z_Erfassung",
                      withTenant(concat(inClear(timeEntryBodyColumns()),
                                        dumpTail({"gesperrt", "komplett", "Owner", "MobileID"}))),
                      {}));
    t.push_back(table("Dump_Z_PRAESENZZEIT",
                      withTenant(concat(inClear(attendanceBodyColumns()),
                                        dumpTail({"SyncVersion", "gesperrt", "komplett", "Owner", "MobileID"}))),
                      {}));

    // Planning: jobs by change stamp, teams and members by planning version.
    t.push_back(table("Planung", stamped(withTenant(planningColumns())), keyOf("MPL_GUID"), "MPLA"));
    // MTM_Farbe is a Colour column, which becomes BIGINT on the server and int64 in the protocol.
    // This table is not stamped and appears only in the planning-key view.
    t.push_back(table("Planung_Team",
                      withTenant({col("MTM_GUID", K::Guid), col("MTM_Bezeichnung", K::Txt), col("MTM_Farbe", K::Colour),
                                  col("MTM_ERFDAT", K::Dt), col("MTM_ERFUSER", K::Txt), col("MTM_MUTDAT", K::Dt),
                                  col("MTM_MUTUSER", K::Txt), col("SyncVersion", K::Int)}),
                      keyOf("MTM_GUID")));
    t.push_back(table("Planung_TeamPersonal",
                      withTenant({col("MTP_GUID_Team", K::Guid), col("MTP_LPE_ID", K::Int), col("MTP_Leader", K::Int),
                                  col("MTP_ERFDAT", K::Dt), col("MTP_ERFUSER", K::Txt), col("MTP_MUTDAT", K::Dt),
                                  col("MTP_MUTUSER", K::Txt), col("SyncVersion", K::Int)}),
                      {"Mandant_ID", "MTP_GUID_Team", "MTP_LPE_ID"}));
    // The key covers all three columns, so a user can hold each team GUID only once per tenant.
    t.push_back(table("Planung_TeamErlaubnis", withTenant({col("PTE_UserID", K::Int), col("PTE_TeamGuid", K::Guid)}),
                      {"Mandant_ID", "PTE_UserID", "PTE_TeamGuid"}));
    return t;
}

// One row per row of every table with a change code: deletions on the server are changes too.
QString changeViewSql(const std::vector<RemoteTableDef>& tables)
{
    // Each coded table adds one SELECT, with its code as a literal and the table name inserted
    // unquoted. For example, A_Adressen gives "SELECT Mandant_ID, MUTTimeStamp, 'A_A' AS typ FROM
    // A_Adressen". A coded table must therefore be stamped; all coded tables above are. The SELECT
    // does not filter on FlagGeloescht, so deleted rows still show up as changes.
    QStringList parts;
    for (const RemoteTableDef& t : tables)
        if (!t.changeCode.isEmpty())
            parts << QStringLiteral("SELECT Mandant_ID, MUTTimeStamp, '%1' AS typ FROM %2").arg(t.changeCode, t.name);
    return parts.join(QStringLiteral(" UNION ALL "));
}

// Every planning key that exists on the server; a job the server has deleted does not exist.
QString planningKeysViewSql()
{
    // Only Planung has a deletion flag to filter on. The column names guid and lpe come from the
    // first SELECT of the UNION ALL. Team rows use the team GUID as guid and the member's LPE_ID
    // as lpe, while job rows always give 0.
    return QStringLiteral(
        "SELECT Mandant_ID, 'P_PL' AS typ, MPL_GUID AS guid, 0 AS lpe FROM Planung WHERE FlagGeloescht = 0"
        " UNION ALL SELECT Mandant_ID, 'P_PT', MTM_GUID, 0 FROM Planung_Team"
        " UNION ALL SELECT Mandant_ID, 'P_PP', MTP_GUID_Team, MTP_LPE_ID FROM Planung_TeamPersonal");
}

std::vector<RemoteTableDef> buildTables()
{
    // changeViewSql runs on the base tables before the two views are appended, so neither view
    // lists itself.
    std::vector<RemoteTableDef> t = baseTables();
    // Each view has an empty key and an empty change code. Its SQL fills viewSql, which makes
    // isView() true and makes remoteServerSchemaSql emit a CREATE VIEW for it instead of a table.
    RemoteTableDef changes{QString::fromLatin1(RemoteChangeView),
                           {col("Mandant_ID", K::Int), col("MUTTimeStamp", K::Dt), col("typ", K::Txt)},
                           {},
                           {},
                           changeViewSql(t)};
    RemoteTableDef keys{QString::fromLatin1(RemotePlanningKeysView),
                        {col("Mandant_ID", K::Int), col("typ", K::Txt), col("guid", K::Txt), col("lpe", K::Int)},
                        {},
                        {},
                        planningKeysViewSql()};
    t.push_back(std::move(changes));
    t.push_back(std::move(keys));
    return t;
}

// The codes the client looks for are the master data and team links; the rest only count.
const QStringList clientTestedCodes{"A_A", "A_P", "U_G", "U_K", "U_S", "U_T", "U_U", "P_P", "P_1",
                                    "P_2", "R_A", "R_W", "Z_KA", "Z_KS", "MVF", "ZPT", "ZET"};

// Embedded double quotes are doubled. For example, a"b becomes "a""b".
QString quoted(const QString& identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Columns stay nullable: a client that binds NULL must not lose its row, and readers take NULL as
// the kind's default anyway.
QString serverColumnSql(const RemoteColumnDef& c, const QString& collation)
{
    // The collation is added only to Txt, Enc and Guid columns. The number, date and Boolean types
    // get none.
    const QString collate = QLatin1String(" COLLATE ") + collation;
    QString type;
    // Dt columns get no DEFAULT, so a missing date stays NULL instead of a zero value.
    switch (c.kind) {
    case K::Int:
        type = QStringLiteral("INTEGER DEFAULT 0");
        break;
    case K::Int64:
    case K::Colour:
        type = QStringLiteral("BIGINT DEFAULT 0");
        break;
    case K::Num:
        type = QStringLiteral("REAL DEFAULT 0");
        break;
    case K::Bool:
        type = QStringLiteral("BIT DEFAULT 0");
        break;
    case K::Dt:
        // Stamps travel as "yyyy-MM-dd hh:mm:ss.zzz" text, which sorts and compares as time.
        type = QStringLiteral("DATETIME");
        break;
    case K::Txt:
    case K::Enc:
        type = QStringLiteral("TEXT DEFAULT ''") + collate;
        break;
    case K::Guid:
        type = QStringLiteral("VARCHAR(38)") + collate;
        break;
    }
    // Identity replaces the kind's type, together with its default and collation. SQLite allows
    // one PRIMARY KEY per table, so an Identity column fits only in a table whose key is empty, as
    // with Moravel_Fotos.
    if (c.has(F::Identity))
        type = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    return quoted(c.name) + QLatin1Char(' ') + type;
}

} // namespace

const std::vector<RemoteTableDef>& remoteTables()
{
    // The list is built on the first call only. C++11 makes this static's initialisation
    // thread-safe, and every later call returns the same vector.
    static const std::vector<RemoteTableDef> tables = buildTables();
    return tables;
}

const RemoteTableDef* findRemoteTable(const QString& name)
{
    // This is a linear, case-insensitive search, and the first matching name wins. The pointer
    // points into the static vector, so it never dangles.
    for (const RemoteTableDef& t : remoteTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const RemoteColumnDef* findRemoteColumn(const RemoteTableDef& table, const QString& name)
{
    // The pointer points into table.columns and is valid as long as the table is. For tables from
    // remoteTables(), that is the whole program's life.
    for (const RemoteColumnDef& c : table.columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const std::vector<RemoteChangeCode>& remoteChangeCodes()
{
    // The lambda is run once. Codes are split into tested and others, each kept in remoteTables()
    // order, and the tested codes are put first. For example, A_A through ZET lead, followed by
    // M_MA, M_MP, Z_ER, Z_PZ, MPLA.
    static const std::vector<RemoteChangeCode> codes = [] {
        std::vector<RemoteChangeCode> tested, others;
        for (const RemoteTableDef& t : remoteTables()) {
            if (t.changeCode.isEmpty())
                continue;
            // QStringList::contains compares with regard to case by default, so a code must match
            // clientTestedCodes exactly.
            const bool isTested = clientTestedCodes.contains(t.changeCode);
            (isTested ? tested : others).push_back({t.changeCode, t.name, isTested});
        }
        tested.insert(tested.end(), others.begin(), others.end());
        return tested;
    }();
    return codes;
}

QStringList remoteColumnNames(const RemoteTableDef& table)
{
    QStringList names;
    for (const RemoteColumnDef& c : table.columns)
        names << c.name;
    return names;
}

QStringList remoteEncipheredColumns(const RemoteTableDef& table)
{
    QStringList names;
    // A column counts as enciphered only when its kind is Enc. Flags play no part.
    for (const RemoteColumnDef& c : table.columns)
        if (c.enciphered())
            names << c.name;
    return names;
}

bool remoteHasChangeStamp(const RemoteTableDef& table)
{
    // Views are excluded even though the change view has a MUTTimeStamp column. Only MUTTimeStamp
    // is checked; stamped always adds FlagGeloescht along with it.
    return !table.isView() && findRemoteColumn(table, QStringLiteral("MUTTimeStamp")) != nullptr;
}

QString remoteWireType(RemoteKind kind)
{
    // Several kinds share one wire type: Colour uses int64, and enciphered text travels as plain
    // text.
    switch (kind) {
    case K::Int:
        return QStringLiteral("int");
    case K::Int64:
    case K::Colour:
        return QStringLiteral("int64");
    case K::Num:
        return QStringLiteral("float");
    case K::Dt:
        return QStringLiteral("datetime");
    case K::Txt:
    case K::Enc:
        return QStringLiteral("text");
    case K::Bool:
        return QStringLiteral("bool");
    case K::Guid:
        return QStringLiteral("guid");
    }
    // This line is reached only for a value outside the enum's listed kinds.
    return QStringLiteral("text");
}

QStringList remoteServerSchemaSql(const QString& collation)
{
    QStringList statements;
    // This first pass emits only tables. Every view comes after every table, in a second pass.
    for (const RemoteTableDef& t : remoteTables()) {
        if (t.isView())
            continue;
        QStringList parts;
        for (const RemoteColumnDef& c : t.columns)
            parts << serverColumnSql(c, collation);
        // An empty key writes no PRIMARY KEY clause, and the table relies on SQLite's rowid.
        if (!t.key.isEmpty()) {
            QStringList key;
            for (const QString& k : t.key)
                key << quoted(k);
            parts << QLatin1String("PRIMARY KEY (") + key.join(QLatin1String(", ")) + QLatin1Char(')');
        }
        // IF NOT EXISTS makes a repeated run harmless, but it also leaves an existing table with
        // older columns unchanged.
        statements << QLatin1String("CREATE TABLE IF NOT EXISTS ") + quoted(t.name) + QLatin1String(" (")
                + parts.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    // The views are emitted in list order: the change view first, then the planning-key view.
    for (const RemoteTableDef& t : remoteTables())
        if (t.isView())
            statements << QLatin1String("CREATE VIEW IF NOT EXISTS ") + quoted(t.name) + QLatin1String(" AS ")
                    + t.viewSql;
    return statements;
}
