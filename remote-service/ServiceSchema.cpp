#include "ServiceSchema.h"

#include <sstream>

namespace {

// "Name kind, Name kind, ..." -> columns.
std::vector<ServiceColumn> cols(const std::string& spec)
{
    std::vector<ServiceColumn> out;
    std::stringstream ss(spec);
    std::string item;
    while (std::getline(ss, item, ',')) {
        std::stringstream is(item);
        ServiceColumn c;
        is >> c.name >> c.kind;
        if (!c.name.empty())
            out.push_back(c);
    }
    return out;
}

// Tables whose rows the client downloads by change stamp carry the stamp and the deletion flag.
ServiceTable stamped(const char* name, const char* code, const std::string& spec)
{
    return {name, cols("Mandant_ID int, " + spec + ", MUTTimeStamp dt, FlagGeloescht bool"), code, false};
}

ServiceTable plain(const char* name, const std::string& spec)
{
    return {name, cols("Mandant_ID int, " + spec), "", false};
}

const std::string zerColumns =
    "ZER_ID int, ZER_LPE int, ZER_PRO int, ZER_ZKA enc, ZER_ZKS enc, ZER_Type int, ZER_LA enc, ZER_Datum dt, "
    "ZER_Tag enc, ZER_Von dt, ZER_Bis dt, ZER_Std dt, ZER_Std100 num, ZER_Text enc, ZER_Km int, ZER_Ansatz num, "
    "ZER_Betrag num, ZER_RechnungsBetrag num, ZER_MWSTC int, ZER_StundenFaktor num, ZER_Leistung int, "
    "ZER_KostenStd num, ZER_Verrechnet int, ZER_VerrechneterBetrag num, ZER_ERFDAT dt, ZER_ERFUSER enc, "
    "ZER_MUTDAT dt, ZER_MUTUSER enc, ZER_MAT_ID int, ZER_RKA_ID_A int, ZER_RKA_ID_W int, ZER_ADR_ID int, "
    "ZER_Konto enc, ZER_GanzerTag int, ZER_Eigensch int, ZER_Jahr int, ZER_Monat int, ZER_ZSP_Abteilung enc, "
    "ZER_MWStExkl int, ZER_StdETyp int, ZER_ExportNr enc, ZER_ExportDatum dt, ZER_ExportUSER enc, "
    "ZER_Verrechnen enc, ZER_Gesperrt int, ZER_SperrUSER enc, ZER_SperrDatum dt, ZER_RDA_ID int, "
    "ZER_Bezeichnung enc, ZER_Feiertag enc, ZER_ID_WEB int, ZER_AKT_ID int, ZER_SSP_ID int, ZER_MOP_Nr enc, "
    "ZER_MOP_OPKey int, ZER_MPR_AuftragNr int, ZER_MPR_LosNr int, ZER_MPR_Nr enc";

const std::string zpzColumns =
    "ZPZ_ID int, ZPZ_LPE_ID int, ZPZ_Datum dt, ZPZ_Von dt, ZPZ_Bis dt, ZPZ_Std dt, ZPZ_Std100 num, ZPZ_Jahr int, "
    "ZPZ_Monat int, ZPZ_Tag int, ZPZ_ERFDAT dt, ZPZ_ERFUSER enc, ZPZ_MUTDAT dt, ZPZ_MUTUSER enc";

const std::string teamLinkColumns =
    "MVT_MobileID int, MVT_GUID guid, MVT_Inaktiv bool, MVT_ERFDAT dt, MVT_ERFUSER enc, MVT_MUTDAT dt, "
    "MVT_MUTUSER enc, Owner int";

const std::string auftragColumns =
    "RKA_ID int, RKA_ADR_ID int, RKA_ExtAufNr enc, RKA_PRO int, RKA_Bezeichnung enc, RKA_Status enc, "
    "RKA_StatusText enc, RKA_Datum1 dt, RKA_Datum2 dt, RKA_RechnungOrig int, RKA_KS enc, FakturaCode enc";

std::string priceColumns()
{
    std::string s = "MAT_ID int, MAT_AktiveWaehrung int, MAT_AktuellerEP num, MAT_AktuellerEP_EURO num, "
                    "MAT_VPKalkuliert num, MAT_VPKalkuliert_EURO num";
    for (int i = 1; i <= 9; ++i)
        s += ", MAT_VP" + std::to_string(i) + " num";
    s += ", MAT_Aktionspreis num";
    for (int i = 1; i <= 9; ++i)
        s += ", MAT_VP" + std::to_string(i) + "_EURO num";
    return s + ", MAT_Aktionspreis_EURO num, MAT_MAF_NR int";
}

std::vector<ServiceTable> makeTables()
{
    std::vector<ServiceTable> t;
    t.push_back(plain("Mandant",
        "Mandant_PIN int, Mandant_Kennwort txt, Mandant_inaktiv int, Mandant_Firma txt, Mandant_Status int, "
        "Mandant_PlanungAktiv int, Mandant_ServerVersion int, Mandant_CryptoCheck txt, Mandant_MaxAlterZeiten int, "
        "Mandant_BarcodeScanAktiv int"));
    t.push_back(plain("SyncVersion", "dtServer dt, dtClients dt, ID_Planung int"));
    t.push_back(stamped("A_Adressen", "A_A",
        "ADR_ID int, ADR_Nr int, ADR_Sortierung enc, ADR_Anrede enc, ADR_Name enc, ADR_Vorname enc, ADR_Zusatz enc, "
        "ADR_Strasse enc, ADR_Postfach enc, ADR_Land enc, ADR_PLZ enc, ADR_Ort enc, ADR_Kanton enc, ADR_Tel1 enc, "
        "ADR_FAX enc, ADR_Tel2 enc, ADR_TEL3BESCHR enc, ADR_TEL3 enc, ADR_TEL4BESCHR enc, ADR_TEL4 enc, ADR_Email enc"));
    t.push_back(stamped("A_Personal", "A_P",
        "LPE_ID int, LPE_Nr int, LPE_Suchbez enc, LPE_K\xC3\xBCrzel enc, LPE_KostenStd num, LPE_VerrechnenStd num, "
        "LPE_Kennwort enc"));
    t.push_back(stamped("Moravel_Gruppen", "U_G",
        "BER_ID int, BER_Bezeichnung enc, BER_Praesenzzeit int, BER_Typ txt, BER_Art txt, BER_KS int, BER_Fakt int, "
        "BER_ZPZ_startstop int, BER_ZER_startstop int, BER_DatumMutieren int, BER_Status4Mutieren int, "
        "BER_TageVeraenderbar int, BER_InZukunftErlauben int, BER_Buchungssperre dt, BER_ZPZ_automatik int, "
        "BER_Runden int, BER_Planung int, BER_Teamerfassung int, BER_ZERnurAnsicht int, BER_Mitternacht int, "
        "BER_TeamPraesenzzeit int, BER_MitternachtStunden int, BER_TeamLight int"));
    t.push_back(stamped("Moravel_GruppenKA", "U_K", "GKA_ID int, GKA_BER_ID int, GKA_KA enc"));
    t.push_back(stamped("Moravel_GruppenKS", "U_S", "GKS_ID int, GKS_BER_ID int, GKS_KS enc"));
    t.push_back(stamped("Moravel_GruppenTeam", "U_T", "GTE_ID int, GTE_BER_ID int, GTE_LPE int"));
    t.push_back(stamped("Moravel_User", "U_U",
        "USR_UserID int, USR_UserName enc, USR_Kurz enc, USR_UserPW enc, USR_BER_ID int, USR_UserBO int"));
    t.push_back(stamped("P_PROJEKT", "P_P",
        "PRO_ID int, PRO_Nr enc, PRO_Bezeichnung enc, PRO_Start dt, PRO_Ende dt, PRO_Beschreibung enc, "
        "PRO_Erledigt bool, PRO_KS enc, FakturaCode enc, PRO_ADR1 int, PRO_ADR2 int, PRO_ADRRechnung int, "
        "FilterZahl1 int"));
    t.push_back(stamped("P_PROJEKTPHASEN", "P_1",
        "PPH_ID int, PPH_PRO_ID int, PPH_PRO_ID_VL int, PPH_Nr enc, PPH_Bezeichnung enc, PPH_Memo txt, "
        "PPH_Start dt, PPH_Ende dt, PPH_Inaktiv int"));
    t.push_back(stamped("P_PROJEKTPHASEN_DETAIL", "P_2", "PPD_ID int, PPD_PPH_ID int, PPD_ZKA_Nr enc"));
    t.push_back(stamped("R_KAUFTRAG", "R_A", auftragColumns));
    t.push_back(stamped("R_KWERKAUFTRAG", "R_W", auftragColumns));
    t.push_back(stamped("Z_KOSTENART", "Z_KA",
        "ZKA_Nr txt, ZKA_Bezeichnung enc, ZKA_TYPE int, ZKA_StundenFaktor num, ZKA_Leistung int, ZKA_Spesen bool, "
        "ZKA_KmAnsatz num, ZKA_MWSTC int, ZKA_MWSTExcl int, ZKA_Konto enc, ZKA_Eigensch int, ZKA_KS enc, "
        "ZKA_StdETyp int, ZKA_Lohnart enc, ZKA_LohnartStd enc, ZKA_Verrechnen enc, ZKA_Inaktiv int"));
    t.push_back(stamped("Z_KOSTENSTELLE", "Z_KS", "ZKS_Nr txt, ZKS_Bezeichnung enc"));
    t.push_back(stamped("Moravel_Filter", "MVF",
        "MVF_ID int, MVF_BER_ID int, MVF_Tabelle enc, MVF_Name enc, MVF_SQL enc, MVF_Standard bool"));
    t.push_back(stamped("M_Material", "MAT",
        "MAT_ID int, MAT_SP int, MAT_Nr enc, MAT_AlternativNr enc, MAT_EANCODE enc, MAT_BerCode enc, "
        "MAT_Suchbezeichnung enc, MAT_Gruppe enc, MAT_Mengeneinheit enc, MAT_Preiseinheit num, MAT_Bezeichnung enc, "
        "MTE_ZusatzText enc"));
    t.push_back(stamped("M_MaterialPreise", "MAP", priceColumns()));
    t.push_back(stamped("Moravel_Team", "ZET", "MVT_ZER_ID int, " + teamLinkColumns));
    t.push_back(stamped("Moravel_TeamZPZ", "ZPT", "MVT_ZPZ_ID int, " + teamLinkColumns));
    t.push_back(stamped("Z_Erfassung", "ZER",
        zerColumns + ", VonIstNULL int, BisIstNULL int, StdIstNULL int, AppVersion txt, ObjektAdresse enc, "
        "ObjektAuftrag enc, ObjektWerkAuftrag enc, ObjektProjekt enc, MobileID int64, Owner int, geloescht int, "
        "OSVERSION txt"));
    t.push_back(stamped("Z_PRAESENZZEIT", "ZPZ",
        zpzColumns + ", geloescht int, MobileID int64, Owner int, VonIstNULL int, BisIstNULL int, StdIstNULL int, "
        "OSVERSION txt, AppVersion txt"));
    t.push_back(plain("Moravel_Fotos",
        "ID identity, PIC_ObjTyp txt, PIC_ObjID int, PIC_BildName txt, PIC_TimeStamp dt, PIC_User txt, "
        "MobileID int64, Owner int, OwnerFTP int, PIC_ZER_ID int64"));
    t.push_back(plain("Dump_Z_Erfassung",
        zerColumns + ", gesperrt int, komplett int, Owner int, MobileID int64, ZeitStempel dt"));
    t.push_back(plain("Dump_Z_PRAESENZZEIT",
        zpzColumns + ", SyncVersion int, gesperrt int, komplett int, Owner int, MobileID int64, ZeitStempel dt"));
    t.push_back(stamped("Planung", "MPL",
        "MPL_GUID guid, MPL_Datum dt, MPL_OrderNr int, MPL_Betreff enc, MPL_Text enc, MPL_PRO int, MPL_RKA_ID_A int, "
        "MPL_RKA_ID_W int, MPL_ADR_ID int, MPL_MTM_GUID guid, MPL_ERFDAT dt, MPL_ERFUSER enc, MPL_MUTDAT dt, "
        "MPL_MUTUSER enc, Owner int, gesperrt int, komplett int, erledigt int, geloescht int, ObjektAdresse enc, "
        "ObjektAuftrag enc, ObjektWerkAuftrag enc, ObjektProjekt enc, MPL_KA enc, MPL_Erledigt int, MPL_von dt, "
        "MPL_bis dt, MPL_TER_Backcolor enc"));
    t.push_back(plain("Planung_Team",
        "MTM_GUID guid, MTM_Bezeichnung txt, MTM_Farbe colour, MTM_ERFDAT dt, MTM_ERFUSER txt, MTM_MUTDAT dt, "
        "MTM_MUTUSER txt, SyncVersion int"));
    t.push_back(plain("Planung_TeamPersonal",
        "MTP_GUID_Team guid, MTP_LPE_ID int, MTP_Leader int, MTP_ERFDAT dt, MTP_ERFUSER txt, MTP_MUTDAT dt, "
        "MTP_MUTUSER txt, SyncVersion int"));
    t.push_back(plain("Planung_TeamErlaubnis", "PTE_UserID int, PTE_TeamGuid guid"));
    t.push_back({"Moravel_union_AlleMutTimeStamp", cols("Mandant_ID int, MUTTimeStamp dt, typ txt"), "", true});
    t.push_back({"Planung_AlleGuids", cols("Mandant_ID int, typ txt, guid txt, lpe int"), "", true});
    return t;
}

bool hasColumn(const ServiceTable& t, const std::string& name)
{
    for (const auto& c : t.columns)
        if (c.name == name)
            return true;
    return false;
}

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

}

namespace ServiceSchema {

const std::vector<ServiceTable>& tables()
{
    static const std::vector<ServiceTable> all = makeTables();
    return all;
}

std::string declaredType(const std::string& kind)
{
    const std::string collate = std::string(" COLLATE ") + TextCollation;
    if (kind == "int" || kind == "colour")
        return "INTEGER";
    if (kind == "int64")
        return "BIGINT";
    if (kind == "identity")
        return "INTEGER PRIMARY KEY AUTOINCREMENT";
    if (kind == "num")
        return "FLOAT";
    if (kind == "dt")
        return "DATETIME";
    if (kind == "bool")
        return "BOOLEAN";
    if (kind == "guid")
        return "GUID" + collate;
    return "TEXT" + collate;
}

std::vector<std::string> createStatements(const std::vector<ServiceTable>& tables)
{
    std::vector<std::string> out;
    std::string changeView;
    for (const auto& t : tables) {
        if (t.isView)
            continue;
        std::string sql = "CREATE TABLE " + quoted(t.name) + " (";
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (i)
                sql += ", ";
            sql += quoted(t.columns[i].name) + " " + declaredType(t.columns[i].kind);
        }
        out.push_back(sql + ")");
        if (!t.columns.empty() && t.columns.size() > 1 && t.columns[1].kind == "int")
            out.push_back("CREATE INDEX " + quoted("ix_" + t.name) + " ON " + quoted(t.name) + " (Mandant_ID, " +
                          quoted(t.columns[1].name) + ")");

        // The server keeps the stamp of every change; the client never writes it.
        if (hasColumn(t, "MUTTimeStamp")) {
            out.push_back("CREATE INDEX " + quoted("ix_stamp_" + t.name) + " ON " + quoted(t.name) +
                          " (Mandant_ID, MUTTimeStamp)");
            // The update trigger skips the trigger's own update, which changes the stamp.
            for (const char* ev : {"INSERT", "UPDATE"}) {
                const std::string when = std::string(ev) == "UPDATE" ? " WHEN NEW.MUTTimeStamp IS OLD.MUTTimeStamp" : "";
                out.push_back("CREATE TRIGGER " + quoted("stamp_" + std::string(ev) + "_" + t.name) + " AFTER " + ev +
                              " ON " + quoted(t.name) + when + " BEGIN UPDATE " + quoted(t.name) +
                              " SET MUTTimeStamp = moravel_stamp() WHERE rowid = NEW.rowid; END");
            }
        }
        // Any change but the client's own report moves the tenant's server stamp.
        if (t.name != "SyncVersion" && t.name != "Mandant") {
            for (const char* ev : {"INSERT", "UPDATE", "DELETE"}) {
                const std::string row = std::string(ev) == "DELETE" ? "OLD" : "NEW";
                out.push_back("CREATE TRIGGER " + quoted("server_" + std::string(ev) + "_" + t.name) + " AFTER " + ev +
                              " ON " + quoted(t.name) +
                              " BEGIN UPDATE SyncVersion SET dtServer = moravel_stamp() WHERE Mandant_ID = " + row +
                              ".Mandant_ID; END");
            }
        }
        if (!t.typeCode.empty()) {
            if (!changeView.empty())
                changeView += " UNION ALL ";
            changeView += "SELECT Mandant_ID, MUTTimeStamp, '" + t.typeCode + "' AS typ FROM " + quoted(t.name);
        }
    }
    if (!changeView.empty())
        out.push_back("CREATE VIEW Moravel_union_AlleMutTimeStamp AS " + changeView);
    out.push_back("CREATE VIEW Planung_AlleGuids AS "
                  "SELECT Mandant_ID, 'P_PL' AS typ, MPL_GUID AS guid, 0 AS lpe FROM Planung "
                  "UNION ALL SELECT Mandant_ID, 'P_PT', MTM_GUID, 0 FROM Planung_Team "
                  "UNION ALL SELECT Mandant_ID, 'P_PP', MTP_GUID_Team, MTP_LPE_ID FROM Planung_TeamPersonal");
    return out;
}

}
