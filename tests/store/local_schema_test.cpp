// The local schema checked against SQLite itself: a real UTF-16 file gets every table, and what
// SQLite reports back must match the expected file format written out below.

#include "store/LocalSchema.h"
#include "support/TestEnv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The file format: a table name at the start of a line, then one indented line per column in
// stored order: name, declared type, NN for NOT NULL, =literal for the default, PK for a key
// column (key columns are listed in key order). "A = B" starts table A with B's columns.
const char* const kExpectedSchema = R"(
INTERNAL
    KEYVALUE varchar(50) NN PK
    INTVALUE integer =0
    TXTVALUE varchar(255) =''
    DTVALUE datetime
MandantenLogIn
    FirmaPin integer NN =0 PK
    FirmaPW nvarchar(50) =''
    UserKurz nvarchar(50) NN ='' PK
    UserPW nvarchar(50) =''
    FirmaName nvarchar(50) =''
    UserName nvarchar(50) =''
    Crypto1 integer NN =0
    Crypto2 integer NN =0
    Crypto3 integer NN =0
    MandantID integer NN =0
    SyncTimeStamp varchar(25) NN =''
    LastSyncDate varchar(25) NN =''
SyncFortschritt
    Mandant_ID int NN PK
    TabellenName nvarchar(250) NN PK
    ZeitStempel nvarchar(50) NN =''
    IstNeustart int =0
A_ADRESSEN
    Mandant_ID int NN PK
    ADR_ID int NN PK
    ADR_Nr int NN =0
    ADR_Sortierung varchar(100) NN =''
    ADR_Anrede varchar(30) NN =''
    ADR_Name varchar(100) NN =''
    ADR_Vorname varchar(100) NN =''
    ADR_Zusatz varchar(255) NN =''
    ADR_Strasse varchar(100) NN =''
    ADR_Postfach varchar(100) NN =''
    ADR_Land varchar(100) NN =''
    ADR_PLZ varchar(100) NN =''
    ADR_Ort varchar(100) NN =''
    ADR_Kanton varchar(100) NN =''
    ADR_Tel1 varchar(100) NN =''
    ADR_FAX varchar(100) NN =''
    ADR_Tel2 varchar(100) NN =''
    ADR_TEL3BESCHR varchar(100) NN =''
    ADR_TEL3 varchar(100) NN =''
    ADR_TEL4BESCHR varchar(100) NN =''
    ADR_TEL4 varchar(100) NN =''
    ADR_Email varchar(255) NN =''
    FlagGeloescht bit =0
A_PERSONAL
    Mandant_ID int NN PK
    LPE_ID int NN PK
    LPE_Nr int NN =0
    LPE_Suchbez varchar(100) NN =''
    LPE_Kuerzel varchar(50) NN =''
    LPE_KostenStd float NN =0
    LPE_VerrechnenStd float NN =0
    LPE_Kennwort nvarchar(50) NN =''
    FlagGeloescht bit =0
M_Material
    Mandant_ID int NN =0 PK
    MAT_ID int NN =0 PK
    MAT_SP int NN =0
    MAT_Nr varchar NN =''
    MAT_AlternativNr varchar(30) NN =''
    MAT_EANCODE varchar(50) NN =''
    MAT_BerCode varchar(1) NN =''
    MAT_Suchbezeichnung varchar(50) NN =''
    MAT_Gruppe varchar(20) NN =''
    MAT_Mengeneinheit varchar(20) NN =''
    MAT_Preiseinheit float NN =0
    MAT_Bezeichnung varchar(90) NN =''
    MTE_ZusatzText text NN =''
    FlagGeloescht bit =0
M_MATERIALPREISE
    Mandant_ID int NN =0 PK
    MAT_ID int NN =0 PK
    MAT_MAF_NR int NN =0 PK
    MAT_AktiveWaehrung int NN =0
    MAT_AktuellerEP float NN =0
    MAT_AktuellerEP_EURO float NN =0
    MAT_VPKalkuliert float NN =0
    MAT_VPKalkuliert_EURO float NN =0
    MAT_VP1 float NN =0
    MAT_VP2 float NN =0
    MAT_VP3 float NN =0
    MAT_VP4 float NN =0
    MAT_VP5 float NN =0
    MAT_VP6 float NN =0
    MAT_VP7 float NN =0
    MAT_VP8 float NN =0
    MAT_VP9 float NN =0
    MAT_Aktionspreis float NN =0
    MAT_VP1_EURO float NN =0
    MAT_VP2_EURO float NN =0
    MAT_VP3_EURO float NN =0
    MAT_VP4_EURO float NN =0
    MAT_VP5_EURO float NN =0
    MAT_VP6_EURO float NN =0
    MAT_VP7_EURO float NN =0
    MAT_VP8_EURO float NN =0
    MAT_VP9_EURO float NN =0
    MAT_Aktionspreis_EURO float NN =0
    FlagGeloescht bit =0
P_PROJEKT
    Mandant_ID int NN PK
    PRO_ID int NN PK
    PRO_Nr nvarchar(250) NN =''
    PRO_Bezeichnung nvarchar(250) NN =''
    PRO_Start datetime
    PRO_Ende datetime
    PRO_Beschreibung text NN =''
    PRO_Erledigt bit NN =0
    PRO_KS varchar(20) NN =''
    FakturaCode nvarchar NN ='X'
    SyncVersion int NN =0
    PRO_ADR1 integer NN =0
    PRO_ADR2 integer NN =0
    PRO_ADRRechnung integer NN =0
    FlagGeloescht bit =0
    FilterZahl1 int =0
P_PROJEKTPHASEN
    Mandant_ID integer NN =0 PK
    PPH_ID integer NN =0 PK
    PPH_PRO_ID integer NN =0
    PPH_PRO_ID_VL integer NN =0
    PPH_Nr varchar(30) NN =''
    PPH_Bezeichnung varchar(100) NN =''
    PPH_Memo nvarchar(1000) NN =''
    PPH_Start datetime
    PPH_Ende datetime
    PPH_Inaktiv integer NN =0
    FlagGeloescht bit =0
P_PROJEKTPHASEN_DETAIL
    Mandant_ID integer NN =0 PK
    PPD_ID integer NN =0 PK
    PPD_PPH_ID integer NN =0
    PPD_ZKA_Nr varchar(20) NN =''
    FlagGeloescht bit =0
R_KAUFTRAG
    Mandant_ID int NN PK
    RKA_ID int NN PK
    RKA_ADR_ID int NN =0
    RKA_ExtAufNr nvarchar(250) NN =''
    RKA_PRO int NN =0
    RKA_Bezeichnung nvarchar(250) NN =''
    RKA_Status nvarchar(50) NN =''
    RKA_StatusText nvarchar(50) NN =''
    RKA_Datum1 datetime
    RKA_Datum2 datetime
    RKA_RechnungOrig int NN =0
    RKA_KS nvarchar(50) NN =''
    FakturaCode nvarchar(5) NN =''
    FlagGeloescht bit =0
R_KWERKAUFTRAG
    Mandant_ID int NN PK
    RKA_ID int NN PK
    RKA_ADR_ID int NN =0
    RKA_ExtAufNr nvarchar(250) NN =''
    RKA_PRO int NN =0
    RKA_Bezeichnung nvarchar(250) NN =''
    RKA_Status nvarchar(50) NN =''
    RKA_StatusText nvarchar(50) NN =''
    RKA_Datum1 datetime
    RKA_Datum2 datetime
    RKA_RechnungOrig int NN =0
    RKA_KS nvarchar(50) NN =''
    FakturaCode nvarchar(5) NN =''
    FlagGeloescht bit =0
Z_KOSTENART
    Mandant_ID int NN PK
    ZKA_Nr varchar(20) NN PK
    ZKA_Bezeichnung varchar(50) NN =''
    ZKA_TYPE tinyint NN =0
    ZKA_StundenFaktor real NN =0
    ZKA_Leistung int NN =0
    ZKA_Spesen bit NN =0
    ZKA_KmAnsatz float NN =0
    ZKA_MWSTC int NN =0
    ZKA_MWSTExcl tinyint NN =0
    ZKA_Konto varchar(20) NN =''
    ZKA_Eigensch tinyint NN =0
    ZKA_KS varchar(20) NN =''
    ZKA_StdETyp tinyint NN =0
    ZKA_Lohnart varchar(25) NN =''
    ZKA_LohnartStd varchar(25) NN =''
    ZKA_Verrechnen varchar(2) NN =''
    ZKA_Inaktiv tinyint NN =0
    FlagGeloescht bit =0
Z_KOSTENSTELLE
    Mandant_ID int NN PK
    ZKS_Nr nvarchar(50) NN PK
    ZKS_Bezeichnung nvarchar(50) NN =''
    FlagGeloescht bit =0
Moravel_User
    Mandant_ID int NN PK
    USR_UserID int NN PK
    USR_UserName nvarchar(50) NN =''
    USR_Kurz nvarchar(10) NN =''
    USR_UserPW nvarchar(254) NN =''
    USR_BER_ID int NN =0
    USR_UserBO int NN =0
    FlagGeloescht bit =0
Moravel_Gruppen
    Mandant_ID int NN PK
    BER_ID int NN PK
    BER_Bezeichnung nvarchar(50) NN =''
    BER_Praesenzzeit int NN =0
    BER_Typ nvarchar(10) NN =''
    BER_Art nvarchar(10) NN =''
    BER_KS int NN =0
    BER_Fakt int NN =0
    BER_ZPZ_startstop integer NN =0
    BER_ZER_startstop integer NN =0
    BER_DatumMutieren integer NN =0
    BER_Status4Mutieren integer NN =0
    BER_TageVeraenderbar integer NN =14
    BER_Buchungssperre datetime ='1.1.2000'
    BER_InZukunftErlauben integer NN =0
    BER_ZPZ_automatik integer NN =0
    BER_Runden integer NN =1
    BER_Planung integer NN =0
    BER_LoescheWieTage integer NN =0
    FlagGeloescht bit =0
    BER_Teamerfassung int =0
    BER_ZERnurAnsicht int =0
    BER_IstTerminal int =0
    BER_Mitternacht int =0
    BER_TeamPraesenzzeit int =0
    BER_MitternachtStunden int =0
    BER_TeamLight int =0
Moravel_GruppenKA
    Mandant_ID integer NN =0 PK
    GKA_ID integer NN =0 PK
    GKA_BER_ID integer NN =0
    GKA_KA varchar(20) NN =''
    FlagGeloescht bit =0
Moravel_GruppenKS
    Mandant_ID integer NN =0 PK
    GKS_ID integer NN =0 PK
    GKS_BER_ID integer NN =0
    GKS_KS varchar(20) NN =''
    FlagGeloescht bit =0
Moravel_GruppenTeam
    Mandant_ID integer NN =0 PK
    GTE_ID integer NN =0 PK
    GTE_BER_ID integer NN =0
    GTE_LPE integer NN =0
    FlagGeloescht bit =0
Moravel_Filter
    Mandant_ID int NN PK
    MVF_ID int NN PK
    MVF_BER_ID int NN
    MVF_Tabelle nvarchar(100) NN =''
    MVF_Name nvarchar(100) NN =''
    MVF_SQL varchar(500) NN =''
    MVF_Standard bit =0
    FlagGeloescht bit =0
Z_ERFASSUNG
    Mandant_ID int NN PK
    ZER_ID int NN PK
    ZER_LPE int NN =0
    ZER_PRO int NN =0
    ZER_ZKA varchar(20) NN =''
    ZER_ZKS varchar(20) NN =''
    ZER_Type tinyint NN =0
    ZER_LA varchar(20) NN =''
    ZER_Datum datetime
    ZER_Tag varchar(2) NN =''
    ZER_Von datetime
    ZER_Bis datetime
    ZER_Std datetime
    ZER_Std100 float NN =0
    ZER_Text text NN =''
    ZER_Km int NN =0
    ZER_Ansatz float NN =0
    ZER_Betrag float NN =0
    ZER_RechnungsBetrag float NN =0
    ZER_MWSTC tinyint NN =0
    ZER_StundenFaktor real NN =0
    ZER_Leistung int NN =0
    ZER_KostenStd float NN =0
    ZER_Verrechnet tinyint NN =0
    ZER_VerrechneterBetrag float NN =0
    ZER_ERFDAT datetime
    ZER_ERFUSER varchar(20) NN =''
    ZER_MUTDAT datetime
    ZER_MUTUSER varchar(20) NN =''
    ZER_MAT_ID int NN =0
    ZER_RKA_ID_A int NN =0
    ZER_RKA_ID_W int NN =0
    ZER_ADR_ID int NN =0
    ZER_Konto varchar(25) NN =''
    ZER_GanzerTag tinyint NN =0
    ZER_Eigensch tinyint NN =0
    ZER_Jahr int NN =0
    ZER_Monat int NN =0
    ZER_ZSP_Abteilung varchar(30) NN =''
    ZER_MWStExkl tinyint NN =0
    ZER_StdETyp tinyint NN =0
    ZER_ExportNr varchar(25) NN =''
    ZER_ExportDatum datetime
    ZER_ExportUSER varchar(20) NN =''
    ZER_Verrechnen varchar(2) NN =''
    ZER_Gesperrt tinyint NN =0
    ZER_SperrUSER varchar(20) NN =''
    ZER_SperrDatum datetime
    ZER_RDA_ID int NN =0
    ZER_Bezeichnung varchar(90) NN =''
    ZER_Feiertag varchar(255) NN =''
    ZER_ID_WEB int NN =0
    ZER_AKT_ID int NN =0
    ZER_SSP_ID int NN =0
    ZER_MOP_Nr varchar(25) NN =''
    ZER_MOP_OPKey int NN =0
    ZER_MPR_AuftragNr int NN =0
    ZER_MPR_LosNr int NN =0
    ZER_MPR_Nr varchar(30) NN =''
    Owner int NN =0
    MobileID int NN =0
    gesperrt integer NN =0
    komplett integer NN =0
    ObjektAdresse nvarchar(250) NN =''
    ObjektAuftrag nvarchar(250) NN =''
    ObjektWerkAuftrag nvarchar(250) NN =''
    ObjektProjekt nvarchar(250) NN =''
    CloudStatus integer NN =0
    geloescht integer NN =0
    VonIstNULL integer NN =0
    BisIstNULL integer NN =0
    StdIstNULL integer NN =0
    FlagGeloescht bit =0
Z_ERFASSUNG_TEMP = Z_ERFASSUNG
Z_PRAESENZZEIT
    Mandant_ID int NN PK
    ZPZ_ID int NN PK
    ZPZ_LPE_ID int NN =0
    ZPZ_Datum datetime
    ZPZ_Von datetime
    ZPZ_Bis datetime
    ZPZ_Std datetime
    ZPZ_Std100 float NN =0
    ZPZ_Jahr int NN =0
    ZPZ_Monat int NN =0
    ZPZ_Tag int NN =0
    ZPZ_ERFDAT datetime
    ZPZ_ERFUSER varchar(20) NN =''
    ZPZ_MUTDAT datetime
    ZPZ_MUTUSER varchar(20) NN =''
    SyncVersion int NN =0
    Owner int NN =0
    MobileID int NN =0
    gesperrt integer NN =0
    komplett integer NN =0
    CloudStatus integer NN =0
    geloescht integer NN =0
    VonIstNULL integer NN =0
    BisIstNULL integer NN =0
    StdIstNULL integer NN =0
    FlagGeloescht bit =0
Z_PRAESENZZEIT_TEMP = Z_PRAESENZZEIT
Moravel_Fotos
    Mandant_ID int NN PK
    PIC_ID int NN PK
    PIC_ObjTyp nvarchar(2) NN ='I'
    PIC_ObjID integer NN =0
    PIC_Bild blob
    PIC_BildName nvarchar(250) NN =''
    PIC_TimeStamp datetime
    PIC_User nvarchar(20) NN =''
    SyncVersion int NN =1
    Owner int NN =0
    MobileID bigint NN =0
    PIC_ZER_ID integer NN =0
    FlagGeloescht bit =0
Moravel_Team
    Mandant_ID int NN PK
    MVT_ZER_ID int NN
    MVT_MobileID int NN PK
    MVT_GUID guid NN PK
    MVT_Inaktiv bit =0
    MVT_ERFDAT datetime
    MVT_ERFUSER varchar(20) NN =''
    MVT_MUTDAT datetime
    MVT_MUTUSER varchar(20) NN =''
    Owner integer NN =0
    FlagGeloescht bit =0
Moravel_TeamZPZ
    Mandant_ID int NN PK
    MVT_ZPZ_ID int NN
    MVT_MobileID int NN PK
    MVT_GUID guid NN PK
    MVT_Inaktiv bit =0
    MVT_ERFDAT datetime
    MVT_ERFUSER varchar(20) NN =''
    MVT_MUTDAT datetime
    MVT_MUTUSER varchar(20) NN =''
    Owner integer NN =0
    FlagGeloescht bit =0
Moravel_TeamAktiveLPE
    Mandant_ID int NN PK
    MVA_LPE_ID int NN =0 PK
Moravel_PauseZER
    Mandant_ID int NN PK
    LPE_ID int NN PK
    MobileID int NN
    Zeitstempel datetime
Moravel_PauseZPZ
    Mandant_ID int NN PK
    LPE_ID int NN PK
    MobileID int NN
    Zeitstempel datetime
Planung
    Mandant_ID int NN =0 PK
    MPL_GUID guid NN PK
    MPL_Datum datetime
    MPL_OrderNr integer NN =0
    MPL_Betreff nvarchar(250) NN =''
    MPL_Text text NN =''
    MPL_PRO integer NN =0
    MPL_RKA_ID_A integer NN =0
    MPL_RKA_ID_W integer NN =0
    MPL_ADR_ID integer NN =0
    MPL_MTM_GUID guid
    MPL_ERFDAT datetime
    MPL_ERFUSER varchar(20) NN =''
    MPL_MUTDAT datetime
    MPL_MUTUSER varchar(20) NN =''
    Owner integer NN =0
    gesperrt integer NN =0
    komplett integer NN =0
    erledigt integer NN =0
    geloescht integer NN =0
    ObjektAdresse nvarchar(250) NN =''
    ObjektAuftrag nvarchar(250) NN =''
    ObjektWerkAuftrag nvarchar(250) NN =''
    ObjektProjekt nvarchar(250) NN =''
    MPL_KA nvarchar(20) NN =''
    MPL_Erledigt integer NN =0
    MPL_von datetime
    MPL_bis datetime
    MPL_TER_Backcolor varchar(20) =''
    FlagGeloescht bit =0
Planung_Team
    Mandant_ID integer NN =0 PK
    MTM_GUID guid NN PK
    MTM_Bezeichnung nvarchar(100) NN ='Team'
    MTM_Farbe integer NN =0
    MTM_ERFDAT datetime
    MTM_ERFUSER varchar(20) NN =''
    MTM_MUTDAT datetime
    MTM_MUTUSER varchar(20) NN =''
    Owner integer NN =0
    FlagGeloescht bit =0
Planung_TeamPersonal
    Mandant_ID integer NN =0 PK
    MTP_GUID_Team guid NN PK
    MTP_LPE_ID integer NN =0 PK
    MTP_Leader integer NN =0
    MTP_ERFDAT datetime
    MTP_ERFUSER varchar(20) NN =''
    MTP_MUTDAT datetime
    MTP_MUTUSER varchar(20) NN =''
    Owner integer NN =0
    FlagGeloescht bit =0
Planung_AktiveTeams
    Mandant_ID integer NN =0 PK
    MTM_GUID guid NN PK
Planung_TeamErlaubnis
    Mandant_ID integer NN PK
    PTE_UserID integer NN PK
    PTE_TeamGuid guid NN PK
    FlagGeloescht bit =0
Moravel_Rapport
    Mandant_ID int NN PK
    RAP_Guid GUID NN PK
    RAP_TimeStamp datetime
    RAP_Name varchar(200) NN =''
    RAP_Bemerkung varchar(500) NN =''
    RAP_Unterschrift blob
    RAP_IstUnterschrieben bit =0
    RAP_ERFDAT datetime
    RAP_ERFUSER varchar(20) NN =''
    RAP_MUTDAT datetime
    RAP_MUTUSER varchar(20) NN =''
    RAP_PRO_ID int NN =0
    RAP_RKA_ID_A int NN =0
    RAP_RKA_ID_W int NN =0
    RAP_ADR_ID int NN =0
    Owner int NN =0
    gesperrt int NN =0
    komplett int NN =0
    FlagGeloescht bit =0
Moravel_Rapport_ZER = Z_ERFASSUNG
    RAP_GUID GUID
)";

struct ExpectedColumn {
    // dflt holds the default exactly as written after "=", quotes included, so "=''" gives the two
    // characters '' and a column without a default leaves it empty.
    std::string name, type, dflt;
    bool notNull = false;
    int pk = 0; // position in the key, 0 when not a key column
};

// One table of the expected format, with its columns in stored order.
struct ExpectedTable {
    std::string name;
    std::vector<ExpectedColumn> columns;
};

// Turns kExpectedSchema into tables in the order they appear, which the column test compares one
// for one with the order of localSchemaTables(). A line with no leading space opens a table, and
// an indented line adds a column to the table opened last, so the first non-empty line has to be a
// table line.
std::vector<ExpectedTable> parseExpected()
{
    std::vector<ExpectedTable> tables;
    std::istringstream in(kExpectedSchema);
    std::string line;
    while (std::getline(in, line)) {
        // The raw string starts with a line break right after its opening parenthesis, so the
        // first line read is empty and is skipped here like any blank line.
        if (line.empty())
            continue;
        std::istringstream words(line);
        if (line[0] != ' ') {
            ExpectedTable t;
            std::string eq, base;
            // For "Z_ERFASSUNG_TEMP = Z_ERFASSUNG" this reads the name, "=" and the base; for a
            // plain name, eq and base stay empty.
            words >> t.name >> eq >> base;
            // The base is searched only among tables already parsed, so it must come earlier in
            // the text. Its columns are copied with their key positions, and indented lines after
            // the derived name are appended, as RAP_GUID is to Moravel_Rapport_ZER.
            if (eq == "=")
                for (const ExpectedTable& b : tables)
                    if (b.name == base)
                        t.columns = b.columns;
            tables.push_back(t);
            continue;
        }
        // The first two words are always the name and the declared type; any further words are
        // flags in any order.
        ExpectedColumn c;
        words >> c.name >> c.type;
        std::string w;
        while (words >> w) {
            // NN sets notNull, which table_info reports as "1".
            if (w == "NN")
                c.notNull = true;
            else if (w == "PK")
                c.pk = 1 + int(std::count_if(tables.back().columns.begin(), tables.back().columns.end(),
                                             [](const ExpectedColumn& e) { return e.pk > 0; }));
            else if (w[0] == '=')
                c.dflt = w.substr(1);
        }
        // Appends to whichever table was opened last, derived tables included.
        tables.back().columns.push_back(c);
    }
    return tables;
}

// Owns one SQLite connection for the fixture; copying is removed so that the handle is closed
// exactly once, in the destructor.
class Db {
public:
    explicit Db(const QString& path)
    {
        const QByteArray p = path.toUtf8();
        // A failed open records a test failure but does not stop construction.
        if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << p.constData();
    }
    // sqlite3_close does nothing when given a null handle.
    ~Db() { sqlite3_close(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one statement; the text of SQLite's error when it fails, empty when it succeeds.
    std::string exec(const QString& sql)
    {
        char* err = nullptr;
        const QByteArray s = sql.toUtf8();
        // sqlite3_exec allocates the error text with SQLite's allocator, which is why it is
        // released with sqlite3_free below.
        if (sqlite3_exec(m_db, s.constData(), nullptr, nullptr, &err) == SQLITE_OK)
            return {};
        // The fallback text keeps a failure from ever looking like success, because callers
        // compare the result with "".
        std::string msg = err ? err : "error";
        sqlite3_free(err);
        return msg;
    }

    // All rows of a query, every value as text ("<null>" for NULL).
    std::vector<std::vector<std::string>> rows(const QString& sql)
    {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* st = nullptr;
        const QByteArray s = sql.toUtf8();
        // A statement that does not compile counts as a test failure and yields no rows.
        if (sqlite3_prepare_v2(m_db, s.constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << s.constData();
            return result;
        }
        // Stepping stops at the first result that is not a row, whether that is the end or an
        // error, so an error partway through only shortens the result.
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // sqlite3_column_text converts each value to text (a REAL zero becomes "0.0") and
                // returns null only for SQL NULL, which is written as "<null>".
                const unsigned char* v = sqlite3_column_text(st, i);
                row.push_back(v ? reinterpret_cast<const char*>(v) : "<null>");
            }
            result.push_back(row);
        }
        // Finalizing releases the statement; the rows already copied out stay valid because they
        // are std::string values.
        sqlite3_finalize(st);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};

// Each test gets a fresh UTF-16 file in its own temporary directory, with every local table
// created before the test body runs.
class LocalSchemaFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Db>(m_dir.filePath("local.db"));
        ASSERT_EQ(m_db->exec("PRAGMA encoding = 'UTF-16'"), "");
        // A failing CREATE stops SetUp at that table and names it, and googletest then skips the
        // test body.
        for (const TableDef& t : localSchemaTables())
            ASSERT_EQ(m_db->exec(createTableSql(t)), "") << t.name.toStdString();
    }

    // Declared before m_db so that, with members destroyed in reverse order, the connection closes
    // before the directory and its file are removed.
    QTemporaryDir m_dir;
    std::unique_ptr<Db> m_db;
};

} // namespace

TEST_F(LocalSchemaFile, IsUtf16WithTheTablesAndNothingElse)
{
    // A plain 'UTF-16' request resolves to the machine's byte order, so this expectation assumes a
    // little-endian host.
    EXPECT_EQ(m_db->rows("PRAGMA encoding")[0][0], "UTF-16le");
    const auto objects = m_db->rows("SELECT type, name FROM sqlite_master");
    int tables = 0;
    // Apart from tables, the only objects allowed are the indexes SQLite creates on its own for
    // composite or non-integer primary keys, whose names start with sqlite_autoindex_ (rfind at
    // position 0 is a starts-with test). Any explicit index, view or trigger fails here.
    for (const auto& o : objects) {
        if (o[0] == "table")
            ++tables;
        else
            EXPECT_TRUE(o[0] == "index" && o[1].rfind("sqlite_autoindex_", 0) == 0) << o[0] << " " << o[1];
    }
    // 37 tables, counting the two _TEMP copies and Moravel_Rapport_ZER; the definition list must
    // have the same number of entries.
    EXPECT_EQ(tables, 37);
    EXPECT_EQ(localSchemaTables().size(), 37u);
    // The schema version number that belongs to this set of tables.
    EXPECT_EQ(LocalSchemaVersion, 60);
}

TEST_F(LocalSchemaFile, EveryTableMatchesTheExpectedColumns)
{
    const std::vector<ExpectedTable> expected = parseExpected();
    // The counts must agree before both lists are indexed with the same i.
    ASSERT_EQ(expected.size(), localSchemaTables().size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ExpectedTable& want = expected[i];
        SCOPED_TRACE(want.name);
        // The definition list must keep the order of the expected text, not merely the same set of
        // names.
        EXPECT_EQ(localSchemaTables()[i].name.toStdString(), want.name) << "table order";
        // table_info gives one row per column in stored order, with the fields cid, name, type,
        // notnull, dflt_value and pk, all read back as text here.
        const auto info = m_db->rows(QString("PRAGMA table_info(%1)").arg(QString::fromStdString(want.name)));
        // The column counts must match before want.columns is indexed with the same c.
        ASSERT_EQ(info.size(), want.columns.size());
        for (size_t c = 0; c < info.size(); ++c) {
            // table_info: cid, name, type, notnull, dflt_value, pk
            const ExpectedColumn& w = want.columns[c];
            SCOPED_TRACE(w.name);
            EXPECT_EQ(info[c][1], w.name);
            // SQLite reports the standard type names (int, integer, real, text, blob) in upper case;
            // the statement kept in sqlite_master still has them as written.
            EXPECT_EQ(QString::fromStdString(info[c][2]).toLower().toStdString(), QString::fromStdString(w.type).toLower().toStdString());
            // Unlike SQLite's report, the type kept in the definition itself must match the
            // expected spelling exactly, case included.
            EXPECT_EQ(localSchemaTables()[i].columns[c].type.toStdString(), w.type);
            EXPECT_EQ(info[c][3], w.notNull ? "1" : "0");
            // A column without a DEFAULT has NULL in dflt_value, read back as "<null>"; one with a
            // default reports the literal as written, such as "''" or "0".
            EXPECT_EQ(info[c][4], w.dflt.empty() ? "<null>" : w.dflt);
            // pk is the column's place in the key, so in Z_ERFASSUNG Mandant_ID reads "1", ZER_ID
            // reads "2" and every other column reads "0".
            EXPECT_EQ(info[c][5], std::to_string(w.pk));
        }
    }
}

TEST_F(LocalSchemaFile, InsertWithOnlyTheKeyFillsTheDefaults)
{
    // SQL matches table names without regard to case, so Z_Erfassung and z_erfassung both reach
    // Z_ERFASSUNG.
    ASSERT_EQ(m_db->exec("INSERT INTO Z_Erfassung (Mandant_ID, ZER_ID) VALUES (1, -500)"), "");
    ASSERT_EQ(m_db->exec("INSERT INTO z_erfassung (Mandant_ID, ZER_ID) VALUES (2, -500)"), "");
    // The key spans Mandant_ID and ZER_ID, so (1, -500) and (2, -500) coexist, but a second (2,
    // -500) breaks the primary key and exec returns an error text.
    EXPECT_NE(m_db->exec("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID) VALUES (2, -500)"), "");

    const auto row = m_db->rows("SELECT ZER_LPE, ZER_ZKA, ZER_Std100, ZER_Datum, ZER_Von, komplett, "
                                "FlagGeloescht, ObjektProjekt FROM Z_ERFASSUNG WHERE Mandant_ID = 1");
    ASSERT_EQ(row.size(), 1u);
    // The expected text per selected column: NOT NULL columns take their declared defaults 0 and
    // '', ZER_Std100 is a float column and so reports its zero as "0.0", and the datetime columns
    // without a default stay NULL.
    const std::vector<std::string> want = {"0", "", "0.0", "<null>", "<null>", "0", "0", ""};
    EXPECT_EQ(row[0], want);
    // Two rows share ZER_ID -500, one for each Mandant_ID.
    EXPECT_EQ(m_db->rows("SELECT count(*) FROM Z_ERFASSUNG WHERE ZER_ID = -500")[0][0], "2");

    ASSERT_EQ(m_db->exec("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID) VALUES (1, 1)"), "");
    const auto g = m_db->rows("SELECT BER_TageVeraenderbar, BER_Runden, BER_Buchungssperre FROM Moravel_Gruppen");
    // These defaults are neither zero nor empty: 14 days, a rounding of 1, and the text
    // '1.1.2000', which comes back exactly as written.
    EXPECT_EQ(g[0], (std::vector<std::string>{"14", "1", "1.1.2000"}));
    ASSERT_EQ(m_db->exec("INSERT INTO Planung_Team (Mandant_ID, MTM_GUID) VALUES (1, '{X}')"), "");
    // A text default other than the empty string is filled in the same way.
    EXPECT_EQ(m_db->rows("SELECT MTM_Bezeichnung FROM Planung_Team")[0][0], "Team");
}

TEST(LocalSchema, LookupIgnoresCaseAndKeepsTheStoredOrder)
{
    // Lookup by name ignores case and returns the definition with its stored spelling.
    const TableDef* t = findLocalTable("mandantenlogin");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "MandantenLogIn");
    EXPECT_EQ(findLocalTable("Z_Praesenzzeit")->name, "Z_PRAESENZZEIT");
    // Only whole table names match, so a name followed by further SQL finds nothing.
    EXPECT_EQ(findLocalTable("Z_ERFASSUNG; DROP TABLE INTERNAL"), nullptr);
    EXPECT_EQ(findLocalTable(""), nullptr);
    // Key columns come back in key order, here the positions 1 and 2 of MandantenLogIn.
    EXPECT_EQ(keyColumnNames(*t), (QStringList{"FirmaPin", "UserKurz"}));
    // Column lookup also ignores case and returns the stored spelling; an unknown column gives
    // nullptr.
    ASSERT_NE(findLocalColumn(*t, "crypto2"), nullptr);
    EXPECT_EQ(findLocalColumn(*t, "crypto2")->name, "Crypto2");
    EXPECT_EQ(findLocalColumn(*t, "Crypto4"), nullptr);

    // Code that addresses the groups' columns by position relies on this order.
    const QStringList groups = columnNames(*findLocalTable("Moravel_Gruppen"));
    // Positions 0 to 18 run from Mandant_ID to BER_LoescheWieTage, FlagGeloescht is 19, and the
    // columns after it start with BER_Teamerfassung at 20.
    EXPECT_EQ(groups.at(19), "FlagGeloescht");
    EXPECT_EQ(groups.at(20), "BER_Teamerfassung");
}

TEST(LocalSchema, CreateStatementNamesTheKey)
{
    // The statement lists the columns in stored order, adds NOT NULL where it is set and no
    // DEFAULT clause when none is defined, and ends with a table-level PRIMARY KEY in key order.
    // IF NOT EXISTS makes it do nothing on a file that already has the table.
    EXPECT_EQ(createTableSql(*findLocalTable("Moravel_PauseZER")),
              "CREATE TABLE IF NOT EXISTS Moravel_PauseZER (Mandant_ID int NOT NULL, LPE_ID int NOT NULL, "
              "MobileID int NOT NULL, Zeitstempel datetime, PRIMARY KEY (Mandant_ID, LPE_ID))");
}
