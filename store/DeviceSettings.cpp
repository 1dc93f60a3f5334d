/*
 * Keeps one fixed list of device setting entries, built on the first call to alle and kept for the
 * rest of the program, and finds an entry in it by its exact key. Because the list is a
 * function-local static, the pointers finde returns point into it and stay valid across calls;
 * nothing ever adds to or changes the list.
 */
#include "DeviceSettings.h"

namespace {
using A = TEinstellungsArt;
}

// Every call returns a reference to the same vector, whose entries keep the order written below.
const std::vector<TEinstellung>& DeviceSettings::alle()
{
    // Each row is key, kind, numeric default, text default and protected flag. Only three rows are
    // protected, and every text default is empty. Nonzero numeric defaults include TerminalTimeOut
    // 10, AuswahlAnzahl 200, MaxAlterDerZeiten 60 and the planner's day from PlanungStdVon 6 to
    // PlanungStdBis 19.
    static const std::vector<TEinstellung> settings = {
        {"DBVERSION", A::Integer, 0, "", false},
        {"SYNCVERSION", A::Integer, 0, "", false},
        {"SyncVersionPlanung", A::Integer, 0, "", false},
        {"DeviceGUID", A::Text, 0, "", false},
        {"UpdateInfoAusblenden", A::Boolean, 0, "", false},
        {"Mandant_ID", A::Integer, 0, "", false},
        {"Firma_PIN", A::Text, 0, "", false},
        {"Firma_Kennwort", A::Text, 0, "", true},
        {"Firma_Name", A::Text, 0, "", false},
        {"User_Kurz", A::Text, 0, "", false},
        {"User_Kennwort", A::Text, 0, "", true},
        {"User_Name", A::Text, 0, "", false},
        {"User_LPE_ID", A::Integer, 0, "", false},
        {"User_Anmeldung_OK", A::Boolean, 0, "", false},
        {"MandantStatus", A::Integer, 0, "", false},
        {"Firma_Pin_Kennwort_bisher", A::Text, 0, "", true},
        {"aktuelleZER", A::Integer, 0, "", false},
        {"aktuelleZPZ", A::Integer, 0, "", false},
        {"TagesDumpDatum", A::Text, 0, "", false},
        {"BilderVerkleinern", A::Integer, 0, "", false}, // the window's creation reads it with -1
        {"Kalenderansicht", A::Boolean, 1, "", false},
        {"ImmerVordergrund", A::Boolean, 0, "", false},
        {"ImmerVollbild", A::Boolean, 0, "", false},
        {"TerminalAktiv", A::Boolean, 0, "", false},
        {"TerminalTimeOut", A::Integer, 10, "", false},
        {"AuswahlAnzahl", A::Integer, 200, "", false},
        {"AuswahlSortNr", A::Boolean, 0, "", false},
        {"AuswahlSortDESC", A::Boolean, 0, "", false},
        {"BarcodeScanAktiv", A::Boolean, 0, "", false},
        {"MaxAlterDerZeiten", A::Integer, 60, "", false},
        {"PlanungAktiv", A::Boolean, 0, "", false},
        {"ServerVersion", A::Integer, 0, "", false},
        {"ServerVersionINFO", A::Boolean, 0, "", false},
        {"StarteSyncSofort", A::Boolean, 0, "", false},
        {"PlanungsDatenGeloescht", A::Boolean, 0, "", false},
        {"SyncFortschritt", A::Integer, 0, "", false},
        {"BinAmSynchen", A::Boolean, 0, "", false},
        {"ScanLetztesObjekt_Typ", A::Integer, 4, "", false},
        {"ScanLetztesObjekt_ID", A::Integer, 0, "", false},
        {"OverSize", A::Boolean, 0, "", false},
        {"PlanungAnzahlTage", A::Integer, 5, "", false},
        {"PlanungZeigeTeams", A::Boolean, 0, "", false},
        {"PlanungStdVon", A::Integer, 6, "", false},
        {"PlanungStdBis", A::Integer, 19, "", false},
        {"PlanungStdTeilung", A::Integer, 30, "", false},
        {"PlanungStdTeilungHoehe", A::Integer, 25, "", false},
        {"PlanungAnsichtQuer", A::Boolean, 0, "", false},
        {"PlanungAnsichtQuerHalbeTage", A::Boolean, 1, "", false},
    };
    return settings;
}

const TEinstellung* DeviceSettings::finde(const QString& key)
{
    // A linear scan with case-sensitive comparison, so Firma_PIN and firma_pin are different keys,
    // and the first matching row wins.
    for (const TEinstellung& e : alle())
        if (key == QLatin1String(e.key))
            return &e;
    // A key not in the list gives nullptr, which callers must test before reading the entry.
    return nullptr;
}
