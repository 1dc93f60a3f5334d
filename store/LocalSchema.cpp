/*
 * Describes the local database's tables and indexes as plain data and turns that data into SQL
 * text. Helpers in the anonymous namespace build column lists, several of them shared by more than
 * one table, and buildTables assembles every table from them. localSchemaTables and
 * localSchemaIndexes build their lists once and keep them, so the name lookups can hand out
 * pointers into them. createTableSql and createIndexSql render CREATE ... IF NOT EXISTS
 * statements. localSchemaIndexStatements puts drops of replaced indexes ahead of the creates.
 * Table and column lookups by name ignore case.
 */
#include "LocalSchema.h"

namespace {

// Columns of the time entries; the staging copy and the report entries repeat them exactly.
std::vector<ColumnDef> zErfassungColumns()
{
    // Returned by value, so each table built from this list owns its own copy. The key is
    // Mandant_ID with ZER_ID. Only the datetime columns and FlagGeloescht may be NULL, and the
    // datetimes have no default, so a time that is not given stays NULL. A column added here
    // reaches Z_ERFASSUNG, Z_ERFASSUNG_TEMP and, through reportEntryColumns, the report entries.
    // It does so only in newly created tables, because the create statement leaves an existing
    // table as it is.
    return {
        {"Mandant_ID",             "int",           true,  "", true},
        {"ZER_ID",                 "int",           true,  "", true},
        {"ZER_LPE",                "int",           true,  "0", false},
        {"ZER_PRO",                "int",           true,  "0", false},
        {"ZER_ZKA",                "varchar(20)",   true,  "''", false},
        {"ZER_ZKS",                "varchar(20)",   true,  "''", false},
        {"ZER_Type",               "tinyint",       true,  "0", false},
        {"ZER_LA",                 "varchar(20)",   true,  "''", false},
        {"ZER_Datum",              "datetime",      false, "", false},
        {"ZER_Tag",                "varchar(2)",    true,  "''", false},
        {"ZER_Von",                "datetime",      false, "", false},
        {"ZER_Bis",                "datetime",      false, "", false},
        {"ZER_Std",                "datetime",      false, "", false},
        {"ZER_Std100",             "float",         true,  "0", false},
        {"ZER_Text",               "text",          true,  "''", false},
        {"ZER_Km",                 "int",           true,  "0", false},
        {"ZER_Ansatz",             "float",         true,  "0", false},
        {"ZER_Betrag",             "float",         true,  "0", false},
        {"ZER_RechnungsBetrag",    "float",         true,  "0", false},
        {"ZER_MWSTC",              "tinyint",       true,  "0", false},
        {"ZER_StundenFaktor",      "real",          true,  "0", false},
        {"ZER_Leistung",           "int",           true,  "0", false},
        {"ZER_KostenStd",          "float",         true,  "0", false},
        {"ZER_Verrechnet",         "tinyint",       true,  "0", false},
        {"ZER_VerrechneterBetrag", "float",         true,  "0", false},
        {"ZER_ERFDAT",             "datetime",      false, "", false},
        {"ZER_ERFUSER",            "varchar(20)",   true,  "''", false},
        {"ZER_MUTDAT",             "datetime",      false, "", false},
        {"ZER_MUTUSER",            "varchar(20)",   true,  "''", false},
        {"ZER_MAT_ID",             "int",           true,  "0", false},
        {"ZER_RKA_ID_A",           "int",           true,  "0", false},
        {"ZER_RKA_ID_W",           "int",           true,  "0", false},
        {"ZER_ADR_ID",             "int",           true,  "0", false},
        {"ZER_Konto",              "varchar(25)",   true,  "''", false},
        {"ZER_GanzerTag",          "tinyint",       true,  "0", false},
        {"ZER_Eigensch",           "tinyint",       true,  "0", false},
        {"ZER_Jahr",               "int",           true,  "0", false},
        {"ZER_Monat",              "int",           true,  "0", false},
        {"ZER_ZSP_Abteilung",      "varchar(30)",   true,  "''", false},
        {"ZER_MWStExkl",           "tinyint",       true,  "0", false},
        {"ZER_StdETyp",            "tinyint",       true,  "0", false},
        {"ZER_ExportNr",           "varchar(25)",   true,  "''", false},
        {"ZER_ExportDatum",        "datetime",      false, "", false},
        {"ZER_ExportUSER",         "varchar(20)",   true,  "''", false},
        {"ZER_Verrechnen",         "varchar(2)",    true,  "''", false},
        {"ZER_Gesperrt",           "tinyint",       true,  "0", false},
        {"ZER_SperrUSER",          "varchar(20)",   true,  "''", false},
        {"ZER_SperrDatum",         "datetime",      false, "", false},
        {"ZER_RDA_ID",             "int",           true,  "0", false},
        {"ZER_Bezeichnung",        "varchar(90)",   true,  "''", false},
        {"ZER_Feiertag",           "varchar(255)",  true,  "''", false},
        {"ZER_ID_WEB",             "int",           true,  "0", false},
        {"ZER_AKT_ID",             "int",           true,  "0", false},
        {"ZER_SSP_ID",             "int",           true,  "0", false},
        {"ZER_MOP_Nr",             "varchar(25)",   true,  "''", false},
        {"ZER_MOP_OPKey",          "int",           true,  "0", false},
        {"ZER_MPR_AuftragNr",      "int",           true,  "0", false},
        {"ZER_MPR_LosNr",          "int",           true,  "0", false},
        {"ZER_MPR_Nr",             "varchar(30)",   true,  "''", false},
        {"Owner",                  "int",           true,  "0", false},
        {"MobileID",               "int",           true,  "0", false},
        {"gesperrt",               "integer",       true,  "0", false},
        {"komplett",               "integer",       true,  "0", false},
        {"ObjektAdresse",          "nvarchar(250)", true,  "''", false},
        {"ObjektAuftrag",          "nvarchar(250)", true,  "''", false},
        {"ObjektWerkAuftrag",      "nvarchar(250)", true,  "''", false},
        {"ObjektProjekt",          "nvarchar(250)", true,  "''", false},
        {"CloudStatus",            "integer",       true,  "0", false},
        {"geloescht",              "integer",       true,  "0", false},
        {"VonIstNULL",             "integer",       true,  "0", false},
        {"BisIstNULL",             "integer",       true,  "0", false},
        {"StdIstNULL",             "integer",       true,  "0", false},
        {"FlagGeloescht",          "bit",           false, "0", false},
    };
}

// Columns of the attendance records; the staging copy repeats them exactly.
std::vector<ColumnDef> zPraesenzzeitColumns()
{
    // Keyed on Mandant_ID with ZPZ_ID. Unlike the time entries, this list has SyncVersion and
    // stores the day ZPZ_Tag as int, where ZER_Tag is varchar(2). Code that copies between the two
    // record kinds must therefore not assume matching columns or types. As with the time entries,
    // only the datetimes and FlagGeloescht may be NULL, and the two tables built from this list
    // stay identical only while both come from this one function.
    return {
        {"Mandant_ID",    "int",         true,  "", true},
        {"ZPZ_ID",        "int",         true,  "", true},
        {"ZPZ_LPE_ID",    "int",         true,  "0", false},
        {"ZPZ_Datum",     "datetime",    false, "", false},
        {"ZPZ_Von",       "datetime",    false, "", false},
        {"ZPZ_Bis",       "datetime",    false, "", false},
        {"ZPZ_Std",       "datetime",    false, "", false},
        {"ZPZ_Std100",    "float",       true,  "0", false},
        {"ZPZ_Jahr",      "int",         true,  "0", false},
        {"ZPZ_Monat",     "int",         true,  "0", false},
        {"ZPZ_Tag",       "int",         true,  "0", false},
        {"ZPZ_ERFDAT",    "datetime",    false, "", false},
        {"ZPZ_ERFUSER",   "varchar(20)", true,  "''", false},
        {"ZPZ_MUTDAT",    "datetime",    false, "", false},
        {"ZPZ_MUTUSER",   "varchar(20)", true,  "''", false},
        {"SyncVersion",   "int",         true,  "0", false},
        {"Owner",         "int",         true,  "0", false},
        {"MobileID",      "int",         true,  "0", false},
        {"gesperrt",      "integer",     true,  "0", false},
        {"komplett",      "integer",     true,  "0", false},
        {"CloudStatus",   "integer",     true,  "0", false},
        {"geloescht",     "integer",     true,  "0", false},
        {"VonIstNULL",    "integer",     true,  "0", false},
        {"BisIstNULL",    "integer",     true,  "0", false},
        {"StdIstNULL",    "integer",     true,  "0", false},
        {"FlagGeloescht", "bit",         false, "0", false},
    };
}

// Orders and work orders share one column list.
std::vector<ColumnDef> orderColumns()
{
    // Keyed on Mandant_ID with RKA_ID. Because orders and work orders live in separate tables, the
    // same RKA_ID may occur in both. Editing this list changes R_KAUFTRAG and R_KWERKAUFTRAG
    // alike.
    return {
        {"Mandant_ID",       "int",           true,  "", true},
        {"RKA_ID",           "int",           true,  "", true},
        {"RKA_ADR_ID",       "int",           true,  "0", false},
        {"RKA_ExtAufNr",     "nvarchar(250)", true,  "''", false},
        {"RKA_PRO",          "int",           true,  "0", false},
        {"RKA_Bezeichnung",  "nvarchar(250)", true,  "''", false},
        {"RKA_Status",       "nvarchar(50)",  true,  "''", false},
        {"RKA_StatusText",   "nvarchar(50)",  true,  "''", false},
        {"RKA_Datum1",       "datetime",      false, "", false},
        {"RKA_Datum2",       "datetime",      false, "", false},
        {"RKA_RechnungOrig", "int",           true,  "0", false},
        {"RKA_KS",           "nvarchar(50)",  true,  "''", false},
        {"FakturaCode",      "nvarchar(5)",   true,  "''", false},
        {"FlagGeloescht",    "bit",           false, "0", false},
    };
}

// The running pauses of time entries and of attendance records share one column list.
std::vector<ColumnDef> pauseColumns()
{
    // The key Mandant_ID with LPE_ID allows at most one row per person and tenant in each pause
    // table. MobileID is NOT NULL with no default, so an insert that leaves it out fails.
    // Zeitstempel is the only column that may be NULL.
    return {
        {"Mandant_ID",  "int",      true,  "", true},
        {"LPE_ID",      "int",      true,  "", true},
        {"MobileID",    "int",      true,  "", false},
        {"Zeitstempel", "datetime", false, "", false},
    };
}

// The report entries are the time entry columns with the report's GUID appended as the last
// column; only the report entries table is built from this.
std::vector<ColumnDef> reportEntryColumns()
{
    // Starts from a fresh copy, so the append below leaves the lists of the two time entry tables
    // untouched.
    std::vector<ColumnDef> columns = zErfassungColumns();
    // RAP_GUID is nullable, has no default and is not flagged as key. The key therefore stays
    // Mandant_ID with ZER_ID, so within a tenant one time entry id can appear only once among the
    // report entries, whichever report it belongs to.
    columns.push_back({"RAP_GUID", "GUID", false, "", false});
    return columns;
}

// Builds the full table list once, for localSchemaTables. The vector's order is the order callers
// see when they iterate the tables. findLocalTable returns the first case-insensitive match, so a
// later name differing only in case would never be found.
std::vector<TableDef> buildTables()
{
    // Each column is name, SQL type, NOT NULL flag, default and key flag. The default is pasted
    // into the statement unchanged, so text defaults carry their own quotes: two single quotes for
    // empty text, 'X' for the project's FakturaCode, 'Team' for MTM_Bezeichnung, and '1.1.2000'
    // for BER_Buchungssperre. A key spans several columns wherever more than one is flagged. For
    // example, M_MATERIALPREISE is keyed on Mandant_ID, MAT_ID and MAT_MAF_NR, and MandantenLogIn
    // on FirmaPin with UserKurz.
    return {
        {"INTERNAL", {
            {"KEYVALUE", "varchar(50)",  true,  "", true},
            {"INTVALUE", "integer",      false, "0", false},
            {"TXTVALUE", "varchar(255)", false, "''", false},
            {"DTVALUE",  "datetime",     false, "", false},
        }},
        {"MandantenLogIn", {
            {"FirmaPin",      "integer",      true,  "0", true},
            {"FirmaPW",       "nvarchar(50)", false, "''", false},
            {"UserKurz",      "nvarchar(50)", true,  "''", true},
            {"UserPW",        "nvarchar(50)", false, "''", false},
            {"FirmaName",     "nvarchar(50)", false, "''", false},
            {"UserName",      "nvarchar(50)", false, "''", false},
            {"Crypto1",       "integer",      true,  "0", false},
            {"Crypto2",       "integer",      true,  "0", false},
            {"Crypto3",       "integer",      true,  "0", false},
            {"MandantID",     "integer",      true,  "0", false},
            {"SyncTimeStamp", "varchar(25)",  true,  "''", false},
            {"LastSyncDate",  "varchar(25)",  true,  "''", false},
        }},
        {"SyncFortschritt", {
            {"Mandant_ID",   "int",           true,  "", true},
            {"TabellenName", "nvarchar(250)", true,  "", true},
            {"ZeitStempel",  "nvarchar(50)",  true,  "''", false},
            {"IstNeustart",  "int",           false, "0", false},
        }},
        {"A_ADRESSEN", {
            {"Mandant_ID",     "int",          true,  "", true},
            {"ADR_ID",         "int",          true,  "", true},
            {"ADR_Nr",         "int",          true,  "0", false},
            {"ADR_Sortierung", "varchar(100)", true,  "''", false},
            {"ADR_Anrede",     "varchar(30)",  true,  "''", false},
            {"ADR_Name",       "varchar(100)", true,  "''", false},
            {"ADR_Vorname",    "varchar(100)", true,  "''", false},
            {"ADR_Zusatz",     "varchar(255)", true,  "''", false},
            {"ADR_Strasse",    "varchar(100)", true,  "''", false},
            {"ADR_Postfach",   "varchar(100)", true,  "''", false},
            {"ADR_Land",       "varchar(100)", true,  "''", false},
            {"ADR_PLZ",        "varchar(100)", true,  "''", false},
            {"ADR_Ort",        "varchar(100)", true,  "''", false},
            {"ADR_Kanton",     "varchar(100)", true,  "''", false},
            {"ADR_Tel1",       "varchar(100)", true,  "''", false},
            {"ADR_FAX",        "varchar(100)", true,  "''", false},
            {"ADR_Tel2",       "varchar(100)", true,  "''", false},
            {"ADR_TEL3BESCHR", "varchar(100)", true,  "''", false},
            {"ADR_TEL3",       "varchar(100)", true,  "''", false},
            {"ADR_TEL4BESCHR", "varchar(100)", true,  "''", false},
            {"ADR_TEL4",       "varchar(100)", true,  "''", false},
            {"ADR_Email",      "varchar(255)", true,  "''", false},
            {"FlagGeloescht",  "bit",          false, "0", false},
        }},
        {"A_PERSONAL", {
            {"Mandant_ID",        "int",          true,  "", true},
            {"LPE_ID",            "int",          true,  "", true},
            {"LPE_Nr",            "int",          true,  "0", false},
            {"LPE_Suchbez",       "varchar(100)", true,  "''", false},
            {"LPE_Kuerzel",       "varchar(50)",  true,  "''", false},
            {"LPE_KostenStd",     "float",        true,  "0", false},
            {"LPE_VerrechnenStd", "float",        true,  "0", false},
            {"LPE_Kennwort",      "nvarchar(50)", true,  "''", false},
            {"FlagGeloescht",     "bit",          false, "0", false},
        }},
        {"M_Material", {
            {"Mandant_ID",          "int",         true,  "0", true},
            {"MAT_ID",              "int",         true,  "0", true},
            {"MAT_SP",              "int",         true,  "0", false},
            {"MAT_Nr",              "varchar",     true,  "''", false},
            {"MAT_AlternativNr",    "varchar(30)", true,  "''", false},
            {"MAT_EANCODE",         "varchar(50)", true,  "''", false},
            {"MAT_BerCode",         "varchar(1)",  true,  "''", false},
            {"MAT_Suchbezeichnung", "varchar(50)", true,  "''", false},
            {"MAT_Gruppe",          "varchar(20)", true,  "''", false},
            {"MAT_Mengeneinheit",   "varchar(20)", true,  "''", false},
            {"MAT_Preiseinheit",    "float",       true,  "0", false},
            {"MAT_Bezeichnung",     "varchar(90)", true,  "''", false},
            {"MTE_ZusatzText",      "text",        true,  "''", false},
            {"FlagGeloescht",       "bit",         false, "0", false},
        }},
        {"M_MATERIALPREISE", {
            {"Mandant_ID",            "int",   true,  "0", true},
            {"MAT_ID",                "int",   true,  "0", true},
            {"MAT_MAF_NR",            "int",   true,  "0", true},
            {"MAT_AktiveWaehrung",    "int",   true,  "0", false},
            {"MAT_AktuellerEP",       "float", true,  "0", false},
            {"MAT_AktuellerEP_EURO",  "float", true,  "0", false},
            {"MAT_VPKalkuliert",      "float", true,  "0", false},
            {"MAT_VPKalkuliert_EURO", "float", true,  "0", false},
            {"MAT_VP1",               "float", true,  "0", false},
            {"MAT_VP2",               "float", true,  "0", false},
            {"MAT_VP3",               "float", true,  "0", false},
            {"MAT_VP4",               "float", true,  "0", false},
            {"MAT_VP5",               "float", true,  "0", false},
            {"MAT_VP6",               "float", true,  "0", false},
            {"MAT_VP7",               "float", true,  "0", false},
            {"MAT_VP8",               "float", true,  "0", false},
            {"MAT_VP9",               "float", true,  "0", false},
            {"MAT_Aktionspreis",      "float", true,  "0", false},
            {"MAT_VP1_EURO",          "float", true,  "0", false},
            {"MAT_VP2_EURO",          "float", true,  "0", false},
            {"MAT_VP3_EURO",          "float", true,  "0", false},
            {"MAT_VP4_EURO",          "float", true,  "0", false},
            {"MAT_VP5_EURO",          "float", true,  "0", false},
            {"MAT_VP6_EURO",          "float", true,  "0", false},
            {"MAT_VP7_EURO",          "float", true,  "0", false},
            {"MAT_VP8_EURO",          "float", true,  "0", false},
            {"MAT_VP9_EURO",          "float", true,  "0", false},
            {"MAT_Aktionspreis_EURO", "float", true,  "0", false},
            {"FlagGeloescht",         "bit",   false, "0", false},
        }},
        {"P_PROJEKT", {
            {"Mandant_ID",       "int",           true,  "", true},
            {"PRO_ID",           "int",           true,  "", true},
            {"PRO_Nr",           "nvarchar(250)", true,  "''", false},
            {"PRO_Bezeichnung",  "nvarchar(250)", true,  "''", false},
            {"PRO_Start",        "datetime",      false, "", false},
            {"PRO_Ende",         "datetime",      false, "", false},
            {"PRO_Beschreibung", "text",          true,  "''", false},
            {"PRO_Erledigt",     "bit",           true,  "0", false},
            {"PRO_KS",           "varchar(20)",   true,  "''", false},
            {"FakturaCode",      "nvarchar",      true,  "'X'", false},
            {"SyncVersion",      "int",           true,  "0", false},
            {"PRO_ADR1",         "integer",       true,  "0", false},
            {"PRO_ADR2",         "integer",       true,  "0", false},
            {"PRO_ADRRechnung",  "integer",       true,  "0", false},
            {"FlagGeloescht",    "bit",           false, "0", false},
            {"FilterZahl1",      "int",           false, "0", false},
        }},
        {"P_PROJEKTPHASEN", {
            {"Mandant_ID",      "integer",        true,  "0", true},
            {"PPH_ID",          "integer",        true,  "0", true},
            {"PPH_PRO_ID",      "integer",        true,  "0", false},
            {"PPH_PRO_ID_VL",   "integer",        true,  "0", false},
            {"PPH_Nr",          "varchar(30)",    true,  "''", false},
            {"PPH_Bezeichnung", "varchar(100)",   true,  "''", false},
            {"PPH_Memo",        "nvarchar(1000)", true,  "''", false},
            {"PPH_Start",       "datetime",       false, "", false},
            {"PPH_Ende",        "datetime",       false, "", false},
            {"PPH_Inaktiv",     "integer",        true,  "0", false},
            {"FlagGeloescht",   "bit",            false, "0", false},
        }},
        {"P_PROJEKTPHASEN_DETAIL", {
            {"Mandant_ID",    "integer",     true,  "0", true},
            {"PPD_ID",        "integer",     true,  "0", true},
            {"PPD_PPH_ID",    "integer",     true,  "0", false},
            {"PPD_ZKA_Nr",    "varchar(20)", true,  "''", false},
            {"FlagGeloescht", "bit",         false, "0", false},
        }},
        {"R_KAUFTRAG", orderColumns()},
        {"R_KWERKAUFTRAG", orderColumns()},
        {"Z_KOSTENART", {
            {"Mandant_ID",        "int",         true,  "", true},
            {"ZKA_Nr",            "varchar(20)", true,  "", true},
            {"ZKA_Bezeichnung",   "varchar(50)", true,  "''", false},
            {"ZKA_TYPE",          "tinyint",     true,  "0", false},
            {"ZKA_StundenFaktor", "real",        true,  "0", false},
            {"ZKA_Leistung",      "int",         true,  "0", false},
            {"ZKA_Spesen",        "bit",         true,  "0", false},
            {"ZKA_KmAnsatz",      "float",       true,  "0", false},
            {"ZKA_MWSTC",         "int",         true,  "0", false},
            {"ZKA_MWSTExcl",      "tinyint",     true,  "0", false},
            {"ZKA_Konto",         "varchar(20)", true,  "''", false},
            {"ZKA_Eigensch",      "tinyint",     true,  "0", false},
            {"ZKA_KS",            "varchar(20)", true,  "''", false},
            {"ZKA_StdETyp",       "tinyint",     true,  "0", false},
            {"ZKA_Lohnart",       "varchar(25)", true,  "''", false},
            {"ZKA_LohnartStd",    "varchar(25)", true,  "''", false},
            {"ZKA_Verrechnen",    "varchar(2)",  true,  "''", false},
            {"ZKA_Inaktiv",       "tinyint",     true,  "0", false},
            {"FlagGeloescht",     "bit",         false, "0", false},
        }},
        {"Z_KOSTENSTELLE", {
            {"Mandant_ID",      "int",          true,  "", true},
            {"ZKS_Nr",          "nvarchar(50)", true,  "", true},
            {"ZKS_Bezeichnung", "nvarchar(50)", true,  "''", false},
            {"FlagGeloescht",   "bit",          false, "0", false},
        }},
        {"Moravel_User", {
            {"Mandant_ID",    "int",           true,  "", true},
            {"USR_UserID",    "int",           true,  "", true},
            {"USR_UserName",  "nvarchar(50)",  true,  "''", false},
            {"USR_Kurz",      "nvarchar(10)",  true,  "''", false},
            {"USR_UserPW",    "nvarchar(254)", true,  "''", false},
            {"USR_BER_ID",    "int",           true,  "0", false},
            {"USR_UserBO",    "int",           true,  "0", false},
            {"FlagGeloescht", "bit",           false, "0", false},
        }},
        {"Moravel_Gruppen", {
            {"Mandant_ID",             "int",          true,  "", true},
            {"BER_ID",                 "int",          true,  "", true},
            {"BER_Bezeichnung",        "nvarchar(50)", true,  "''", false},
            {"BER_Praesenzzeit",       "int",          true,  "0", false},
            {"BER_Typ",                "nvarchar(10)", true,  "''", false},
            {"BER_Art",                "nvarchar(10)", true,  "''", false},
            {"BER_KS",                 "int",          true,  "0", false},
            {"BER_Fakt",               "int",          true,  "0", false},
            {"BER_ZPZ_startstop",      "integer",      true,  "0", false},
            {"BER_ZER_startstop",      "integer",      true,  "0", false},
            {"BER_DatumMutieren",      "integer",      true,  "0", false},
            {"BER_Status4Mutieren",    "integer",      true,  "0", false},
            {"BER_TageVeraenderbar",   "integer",      true,  "14", false},
            {"BER_Buchungssperre",     "datetime",     false, "'1.1.2000'", false},
            {"BER_InZukunftErlauben",  "integer",      true,  "0", false},
            {"BER_ZPZ_automatik",      "integer",      true,  "0", false},
            {"BER_Runden",             "integer",      true,  "1", false},
            {"BER_Planung",            "integer",      true,  "0", false},
            {"BER_LoescheWieTage",     "integer",      true,  "0", false},
            {"FlagGeloescht",          "bit",          false, "0", false},
            {"BER_Teamerfassung",      "int",          false, "0", false},
            {"BER_ZERnurAnsicht",      "int",          false, "0", false},
            {"BER_IstTerminal",        "int",          false, "0", false},
            {"BER_Mitternacht",        "int",          false, "0", false},
            {"BER_TeamPraesenzzeit",   "int",          false, "0", false},
            {"BER_MitternachtStunden", "int",          false, "0", false},
            {"BER_TeamLight",          "int",          false, "0", false},
        }},
        {"Moravel_GruppenKA", {
            {"Mandant_ID",    "integer",     true,  "0", true},
            {"GKA_ID",        "integer",     true,  "0", true},
            {"GKA_BER_ID",    "integer",     true,  "0", false},
            {"GKA_KA",        "varchar(20)", true,  "''", false},
            {"FlagGeloescht", "bit",         false, "0", false},
        }},
        {"Moravel_GruppenKS", {
            {"Mandant_ID",    "integer",     true,  "0", true},
            {"GKS_ID",        "integer",     true,  "0", true},
            {"GKS_BER_ID",    "integer",     true,  "0", false},
            {"GKS_KS",        "varchar(20)", true,  "''", false},
            {"FlagGeloescht", "bit",         false, "0", false},
        }},
        {"Moravel_GruppenTeam", {
            {"Mandant_ID",    "integer", true,  "0", true},
            {"GTE_ID",        "integer", true,  "0", true},
            {"GTE_BER_ID",    "integer", true,  "0", false},
            {"GTE_LPE",       "integer", true,  "0", false},
            {"FlagGeloescht", "bit",     false, "0", false},
        }},
        {"Moravel_Filter", {
            {"Mandant_ID",    "int",           true,  "", true},
            {"MVF_ID",        "int",           true,  "", true},
            {"MVF_BER_ID",    "int",           true,  "", false},
            {"MVF_Tabelle",   "nvarchar(100)", true,  "''", false},
            {"MVF_Name",      "nvarchar(100)", true,  "''", false},
            {"MVF_SQL",       "varchar(500)",  true,  "''", false},
            {"MVF_Standard",  "bit",           false, "0", false},
            {"FlagGeloescht", "bit",           false, "0", false},
        }},
        {"Z_ERFASSUNG", zErfassungColumns()},
        {"Z_ERFASSUNG_TEMP", zErfassungColumns()},
        {"Z_PRAESENZZEIT", zPraesenzzeitColumns()},
        {"Z_PRAESENZZEIT_TEMP", zPraesenzzeitColumns()},
        {"Moravel_Fotos", {
            {"Mandant_ID",    "int",           true,  "", true},
            {"PIC_ID",        "int",           true,  "", true},
            {"PIC_ObjTyp",    "nvarchar(2)",   true,  "'I'", false},
            {"PIC_ObjID",     "integer",       true,  "0", false},
            {"PIC_Bild",      "blob",          false, "", false},
            {"PIC_BildName",  "nvarchar(250)", true,  "''", false},
            {"PIC_TimeStamp", "datetime",      false, "", false},
            {"PIC_User",      "nvarchar(20)",  true,  "''", false},
            {"SyncVersion",   "int",           true,  "1", false},
            {"Owner",         "int",           true,  "0", false},
            {"MobileID",      "bigint",        true,  "0", false},
            {"PIC_ZER_ID",    "integer",       true,  "0", false},
            {"FlagGeloescht", "bit",           false, "0", false},
        }},
        {"Moravel_Team", {
            {"Mandant_ID",    "int",         true,  "", true},
            {"MVT_ZER_ID",    "int",         true,  "", false},
            {"MVT_MobileID",  "int",         true,  "", true},
            {"MVT_GUID",      "guid",        true,  "", true},
            {"MVT_Inaktiv",   "bit",         false, "0", false},
            {"MVT_ERFDAT",    "datetime",    false, "", false},
            {"MVT_ERFUSER",   "varchar(20)", true,  "''", false},
            {"MVT_MUTDAT",    "datetime",    false, "", false},
            {"MVT_MUTUSER",   "varchar(20)", true,  "''", false},
            {"Owner",         "integer",     true,  "0", false},
            {"FlagGeloescht", "bit",         false, "0", false},
        }},
        {"Moravel_TeamZPZ", {
            {"Mandant_ID",    "int",         true,  "", true},
            {"MVT_ZPZ_ID",    "int",         true,  "", false},
            {"MVT_MobileID",  "int",         true,  "", true},
            {"MVT_GUID",      "guid",        true,  "", true},
            {"MVT_Inaktiv",   "bit",         false, "0", false},
            {"MVT_ERFDAT",    "datetime",    false, "", false},
            {"MVT_ERFUSER",   "varchar(20)", true,  "''", false},
            {"MVT_MUTDAT",    "datetime",    false, "", false},
            {"MVT_MUTUSER",   "varchar(20)", true,  "''", false},
            {"Owner",         "integer",     true,  "0", false},
            {"FlagGeloescht", "bit",         false, "0", false},
        }},
        {"Moravel_TeamAktiveLPE", {
            {"Mandant_ID", "int", true,  "", true},
            {"MVA_LPE_ID", "int", true,  "0", true},
        }},
        {"Moravel_PauseZER", pauseColumns()},
        {"Moravel_PauseZPZ", pauseColumns()},
        {"Planung", {
            {"Mandant_ID",        "int",           true,  "0", true},
            {"MPL_GUID",          "guid",          true,  "", true},
            {"MPL_Datum",         "datetime",      false, "", false},
            {"MPL_OrderNr",       "integer",       true,  "0", false},
            {"MPL_Betreff",       "nvarchar(250)", true,  "''", false},
            {"MPL_Text",          "text",          true,  "''", false},
            {"MPL_PRO",           "integer",       true,  "0", false},
            {"MPL_RKA_ID_A",      "integer",       true,  "0", false},
            {"MPL_RKA_ID_W",      "integer",       true,  "0", false},
            {"MPL_ADR_ID",        "integer",       true,  "0", false},
            {"MPL_MTM_GUID",      "guid",          false, "", false},
            {"MPL_ERFDAT",        "datetime",      false, "", false},
            {"MPL_ERFUSER",       "varchar(20)",   true,  "''", false},
            {"MPL_MUTDAT",        "datetime",      false, "", false},
            {"MPL_MUTUSER",       "varchar(20)",   true,  "''", false},
            {"Owner",             "integer",       true,  "0", false},
            {"gesperrt",          "integer",       true,  "0", false},
            {"komplett",          "integer",       true,  "0", false},
            {"erledigt",          "integer",       true,  "0", false},
            {"geloescht",         "integer",       true,  "0", false},
            {"ObjektAdresse",     "nvarchar(250)", true,  "''", false},
            {"ObjektAuftrag",     "nvarchar(250)", true,  "''", false},
            {"ObjektWerkAuftrag", "nvarchar(250)", true,  "''", false},
            {"ObjektProjekt",     "nvarchar(250)", true,  "''", false},
            {"MPL_KA",            "nvarchar(20)",  true,  "''", false},
            {"MPL_Erledigt",      "integer",       true,  "0", false},
            {"MPL_von",           "datetime",      false, "", false},
            {"MPL_bis",           "datetime",      false, "", false},
            {"MPL_TER_Backcolor", "varchar(20)",   false, "''", false},
            {"FlagGeloescht",     "bit",           false, "0", false},
        }},
        {"Planung_Team", {
            {"Mandant_ID",      "integer",       true,  "0", true},
            {"MTM_GUID",        "guid",          true,  "", true},
            {"MTM_Bezeichnung", "nvarchar(100)", true,  "'Team'", false},
            {"MTM_Farbe",       "integer",       true,  "0", false},
            {"MTM_ERFDAT",      "datetime",      false, "", false},
            {"MTM_ERFUSER",     "varchar(20)",   true,  "''", false},
            {"MTM_MUTDAT",      "datetime",      false, "", false},
            {"MTM_MUTUSER",     "varchar(20)",   true,  "''", false},
            {"Owner",           "integer",       true,  "0", false},
            {"FlagGeloescht",   "bit",           false, "0", false},
        }},
        {"Planung_TeamPersonal", {
            {"Mandant_ID",    "integer",     true,  "0", true},
            {"MTP_GUID_Team", "guid",        true,  "", true},
            {"MTP_LPE_ID",    "integer",     true,  "0", true},
            {"MTP_Leader",    "integer",     true,  "0", false},
            {"MTP_ERFDAT",    "datetime",    false, "", false},
            {"MTP_ERFUSER",   "varchar(20)", true,  "''", false},
            {"MTP_MUTDAT",    "datetime",    false, "", false},
            {"MTP_MUTUSER",   "varchar(20)", true,  "''", false},
            {"Owner",         "integer",     true,  "0", false},
            {"FlagGeloescht", "bit",         false, "0", false},
        }},
        {"Planung_AktiveTeams", {
            {"Mandant_ID", "integer", true,  "0", true},
            {"MTM_GUID",   "guid",    true,  "", true},
        }},
        {"Planung_TeamErlaubnis", {
            {"Mandant_ID",    "integer", true,  "", true},
            {"PTE_UserID",    "integer", true,  "", true},
            {"PTE_TeamGuid",  "guid",    true,  "", true},
            {"FlagGeloescht", "bit",     false, "0", false},
        }},
        {"Moravel_Rapport", {
            {"Mandant_ID",            "int",          true,  "", true},
            {"RAP_Guid",              "GUID",         true,  "", true},
            {"RAP_TimeStamp",         "datetime",     false, "", false},
            {"RAP_Name",              "varchar(200)", true,  "''", false},
            {"RAP_Bemerkung",         "varchar(500)", true,  "''", false},
            {"RAP_Unterschrift",      "blob",         false, "", false},
            {"RAP_IstUnterschrieben", "bit",          false, "0", false},
            {"RAP_ERFDAT",            "datetime",     false, "", false},
            {"RAP_ERFUSER",           "varchar(20)",  true,  "''", false},
            {"RAP_MUTDAT",            "datetime",     false, "", false},
            {"RAP_MUTUSER",           "varchar(20)",  true,  "''", false},
            {"RAP_PRO_ID",            "int",          true,  "0", false},
            {"RAP_RKA_ID_A",          "int",          true,  "0", false},
            {"RAP_RKA_ID_W",          "int",          true,  "0", false},
            {"RAP_ADR_ID",            "int",          true,  "0", false},
            {"Owner",                 "int",          true,  "0", false},
            {"gesperrt",              "int",          true,  "0", false},
            {"komplett",              "int",          true,  "0", false},
            {"FlagGeloescht",         "bit",          false, "0", false},
        }},
        {"Moravel_Rapport_ZER", reportEntryColumns()},
    };
}

} // namespace

// Returns the one table list, which buildTables builds on the first call. References and pointers
// into it, such as those findLocalTable returns, stay valid for the rest of the program.
const std::vector<TableDef>& localSchemaTables()
{
    // The language guarantees that a function-local static is initialised exactly once, even when
    // several threads reach this line first.
    static const std::vector<TableDef> tables = buildTables();
    return tables;
}

// Renders one CREATE TABLE statement from a table's column list. For INTERNAL it gives: CREATE
// TABLE IF NOT EXISTS INTERNAL (KEYVALUE varchar(50) NOT NULL, INTVALUE integer DEFAULT 0,
// TXTVALUE varchar(255) DEFAULT '', DTVALUE datetime, PRIMARY KEY (KEYVALUE)).
QString createTableSql(const TableDef& table)
{
    // Holds one text per column definition and then the key clause, all joined with commas at the
    // end.
    QStringList parts;
    // Columns are written in list order, which becomes the column order of the created table.
    for (const ColumnDef& c : table.columns) {
        // Name and type go in verbatim and unquoted, so they must already be valid identifiers and
        // type names for the database.
        QString part = c.name + QLatin1Char(' ') + c.type;
        // A NOT NULL column with an empty default has no fallback value, so every insert must
        // supply it; each pause table's MobileID is such a column.
        if (c.notNull)
            part += QLatin1String(" NOT NULL");
        // An empty default means no DEFAULT clause at all, not an empty string; an empty text
        // default is written as two single quotes instead.
        if (!c.defaultSql.isEmpty())
            part += QLatin1String(" DEFAULT ") + c.defaultSql;
        // Each part is a full column definition, for example TXTVALUE varchar(255) DEFAULT '' for
        // a nullable text column with an empty default.
        parts << part;
    }
    // The key comes from the flagged columns in the order they are listed, with no separate key
    // order. For the team link tables this gives tenant, MVT_MobileID, MVT_GUID, and MVT_ZER_ID,
    // which sits among them, is left out.
    const QStringList key = keyColumnNames(table);
    // A table with no flagged column gets no PRIMARY KEY clause, instead of an empty one that
    // would be invalid SQL.
    if (!key.isEmpty())
        parts << QLatin1String("PRIMARY KEY (") + key.join(QLatin1String(", ")) + QLatin1Char(')');
    // IF NOT EXISTS makes the statement do nothing on a table that already exists, whatever its
    // columns. Columns added or changed in these lists therefore never reach an existing database
    // through this statement.
    return QLatin1String("CREATE TABLE IF NOT EXISTS ") + table.name + QLatin1String(" (")
        + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

// Returns the one index list, built on the first call and kept for the rest of the program.
const std::vector<IndexDef>& localSchemaIndexes()
{
    // Each entry is index name, table and columns in index order. An index is recognised by its
    // name only: CREATE INDEX IF NOT EXISTS skips an existing index of that name even when its
    // columns differ. Changing an index's columns therefore needs a new name here and a drop of
    // the old name in localSchemaIndexStatements, as done for the time entries' day index.
    static const std::vector<IndexDef> indexes = {
        // A person's time entries of a day in the order of their start times: the day overview and
        // the running entries read a heavy day's rows in order as they lie, without sorting them
        // first, and equal start times come in the order the earlier index gave them. A day's few
        // attendance records are sorted as before (read backwards, the index would turn equal
        // start times round).
        {"Z_ERFASSUNG_LPE_Datum_Von", "Z_ERFASSUNG", {"Mandant_ID", "ZER_LPE", "ZER_Datum", "ZER_Von"}},
        {"Z_PRAESENZZEIT_LPE_Datum", "Z_PRAESENZZEIT", {"Mandant_ID", "ZPZ_LPE_ID", "ZPZ_Datum"}},
        // Records are addressed by their identity: new ones and team copies test it is free, pauses,
        // the editors and team groups find theirs by it, some without the tenant.
        {"Z_ERFASSUNG_MobileID", "Z_ERFASSUNG", {"MobileID", "Mandant_ID"}},
        {"Z_PRAESENZZEIT_MobileID", "Z_PRAESENZZEIT", {"MobileID", "Mandant_ID"}},
        // The links of a team group are found by its GUID, one of them by its MobileID within it
        // (the index holds both, so the statements on a group that name a MobileID do not take the
        // key, which begins with the MobileID, for the tenant alone).
        {"Moravel_Team_GUID_MobileID", "Moravel_Team", {"Mandant_ID", "MVT_GUID", "MVT_MobileID"}},
        {"Moravel_TeamZPZ_GUID_MobileID", "Moravel_TeamZPZ", {"Mandant_ID", "MVT_GUID", "MVT_MobileID"}},
        // ... and a record's group by the record's identity, its MobileID or its own id (the day
        // overview asks for each row).
        {"Moravel_Team_MobileID", "Moravel_Team", {"Mandant_ID", "MVT_MobileID"}},
        {"Moravel_TeamZPZ_MobileID", "Moravel_TeamZPZ", {"Mandant_ID", "MVT_MobileID"}},
        {"Moravel_Team_ZER_ID", "Moravel_Team", {"Mandant_ID", "MVT_ZER_ID"}},
        {"Moravel_TeamZPZ_ZPZ_ID", "Moravel_TeamZPZ", {"Mandant_ID", "MVT_ZPZ_ID"}},
        // The upload finds the links marked for it.
        {"Moravel_Team_Owner", "Moravel_Team", {"Owner"}},
        {"Moravel_TeamZPZ_Owner", "Moravel_TeamZPZ", {"Owner"}},
        // The photos that wait, with what the check and the photo step read of them: those columns
        // follow the picture in the row, so the row itself gives them only after its whole picture.
        {"Moravel_Fotos_Owner", "Moravel_Fotos",
         {"Mandant_ID", "Owner", "PIC_ZER_ID", "PIC_ID", "PIC_BildName", "PIC_TimeStamp", "PIC_User", "MobileID"}},
    };
    return indexes;
}

// Returns the drops before the creates, so running the list in order removes the replaced indexes
// first. IF EXISTS lets each drop pass quietly on a database that never had that index, and the
// creates that follow add only the indexes still missing.
QStringList localSchemaIndexStatements()
{
    // Indexes of earlier releases that one of the list above replaces (the time entries' day index
    // without the start time serves nothing that the one with it does not).
    QStringList sql{QStringLiteral("DROP INDEX IF EXISTS Moravel_Team_GUID"), QStringLiteral("DROP INDEX IF EXISTS Moravel_TeamZPZ_GUID"),
                    QStringLiteral("DROP INDEX IF EXISTS Z_ERFASSUNG_LPE_Datum")};
    // One statement per entry of localSchemaIndexes, in that list's order.
    for (const IndexDef& i : localSchemaIndexes())
        sql << createIndexSql(i);
    return sql;
}

// Builds one statement from the index entry. For example, the attendance day index gives CREATE
// INDEX IF NOT EXISTS Z_PRAESENZZEIT_LPE_Datum ON Z_PRAESENZZEIT (Mandant_ID, ZPZ_LPE_ID,
// ZPZ_Datum). The names go in unquoted, and the columns go in the order listed, which is the
// index's sort order.
QString createIndexSql(const IndexDef& index)
{
    return QLatin1String("CREATE INDEX IF NOT EXISTS ") + index.name + QLatin1String(" ON ") + index.table + QLatin1String(" (")
        + index.columns.join(QLatin1String(", ")) + QLatin1Char(')');
}

// Compares names ignoring case, so z_erfassung finds Z_ERFASSUNG. The result is the first match,
// pointing into the static table list.
const TableDef* findLocalTable(const QString& name)
{
    // A linear scan over the whole table list, repeated on every call, so a caller looking up many
    // names in a loop pays this cost each time.
    for (const TableDef& t : localSchemaTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    // A name that no table has gives nullptr, which callers must test before use.
    return nullptr;
}

// The same case-insensitive, first-match search within one table's columns. The pointer lives as
// long as the TableDef it came from: for a table from localSchemaTables that is the whole program,
// and for a caller's temporary copy only as long as that copy.
const ColumnDef* findLocalColumn(const TableDef& table, const QString& name)
{
    // A linear scan over the table's columns; the time entry tables have more than seventy, so
    // lookups there cost the most.
    for (const ColumnDef& c : table.columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    // nullptr when the table lacks the column, for example RAP_GUID in Z_ERFASSUNG, since only the
    // report entries carry it.
    return nullptr;
}

// Every column name in declared order, key columns included; for the pause tables this is
// Mandant_ID, LPE_ID, MobileID, Zeitstempel.
QStringList columnNames(const TableDef& table)
{
    QStringList names;
    for (const ColumnDef& c : table.columns)
        names << c.name;
    return names;
}

// Only the flagged columns, in column order. createTableSql builds its PRIMARY KEY clause from
// this, so the clause and this list always agree. The result is empty for a table with no flagged
// column.
QStringList keyColumnNames(const TableDef& table)
{
    QStringList names;
    // Key order follows column order, so moving a key column within its table's list changes the
    // PRIMARY KEY column order of tables created afterwards.
    for (const ColumnDef& c : table.columns)
        if (c.primaryKey)
            names << c.name;
    return names;
}
