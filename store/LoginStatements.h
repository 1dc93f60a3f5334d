#pragma once
// The remote statements of the login, in the server's dialect. Kept in one place so the service's
// catalogue test runs exactly these texts.

namespace LoginStatements {
inline constexpr const char* MandantVonPinUndKennwort =
    "select top(1) Mandant_ID from Mandant where Mandant_PIN = :Mandant_PIN and Mandant_Kennwort = :Mandant_Kennwort "
    "and Mandant_inaktiv = 0";
inline constexpr const char* MandantDaten =
    "select top(1) Mandant_Firma, Mandant_Status, Mandant_PlanungAktiv, Mandant_ServerVersion from Mandant "
    "where Mandant_ID = :Mandant_ID";
inline constexpr const char* UserPruefen =
    "select top(1) USR_UserName, USR_UserBO from Moravel_User where Mandant_ID = :Mandant_ID and USR_Kurz = :USR_Kurz "
    "and USR_UserPW = :USR_UserPW and FlagGeloescht = 0";
inline constexpr const char* Gruppen =
    "select Mandant_ID, BER_ID, BER_Bezeichnung, BER_Praesenzzeit, BER_Typ, BER_Art, BER_KS, BER_Fakt, "
    "BER_ZPZ_startstop, BER_ZER_startstop, BER_DatumMutieren, BER_Status4Mutieren, BER_TageVeraenderbar, "
    "BER_InZukunftErlauben, BER_Buchungssperre, BER_ZPZ_automatik, BER_Runden, BER_Planung, BER_Teamerfassung, "
    "BER_ZERnurAnsicht, BER_Mitternacht, BER_TeamPraesenzzeit, BER_MitternachtStunden, BER_TeamLight, FlagGeloescht "
    "from Moravel_Gruppen where Mandant_ID = :Mandant_ID";
inline constexpr const char* User =
    "select Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, USR_UserBO, FlagGeloescht "
    "from Moravel_User where Mandant_ID = :Mandant_ID";
inline constexpr const char* CryptoCheck =
    "select top(1) Mandant_Firma, Mandant_CryptoCheck from Mandant where Mandant_ID = :Mandant_ID";
// Fills in the tenant id of cached logins from before the id was kept; an inactive tenant's login
// gets its id too, since the id only names the tenant and logging in still checks the state.
inline constexpr const char* MandantVonPin = " select  Mandant_ID from Mandant  where Mandant_PIN = :Mandant_PIN ";

inline constexpr const char* All[] = {MandantVonPinUndKennwort, MandantDaten, UserPruefen, Gruppen, User,
                                      CryptoCheck, MandantVonPin};
}
