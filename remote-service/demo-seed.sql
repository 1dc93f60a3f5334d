-- Demo tenant of the reference remote service: "Demo Handwerk AG", PIN 4711, password "demomandat",
-- no key set (key sum 0), so the enciphered columns hold clear text.
-- Users: demo / test (team leader, planning level 3, attendance by start and stop, entry times typed), anna / anna, beat / beat (start and stop).
-- Every kind of entry has its master data: cost types of each type (hours 0 to 2, service 3, expenses 4
-- and 6, kilometres 5), materials with prices, addresses, orders, work orders and projects.
-- The demo (scripts/demo) adds demo-seed-planning-photos.sql: planning teams with their jobs, and
-- the photos the demo device sent earlier.

INSERT INTO Mandant (Mandant_ID, Mandant_PIN, Mandant_Kennwort, Mandant_inaktiv, Mandant_Firma, Mandant_Status,
  Mandant_PlanungAktiv, Mandant_ServerVersion, Mandant_CryptoCheck, Mandant_MaxAlterZeiten, Mandant_BarcodeScanAktiv)
VALUES (1, 4711, 'demomandat', 0, 'Demo Handwerk AG', 0, 1, 25, 'Demo Handwerk AG', 60, 1);

INSERT INTO SyncVersion (Mandant_ID, dtServer, dtClients, ID_Planung)
VALUES (1, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 1);

INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung, BER_Praesenzzeit, BER_Typ, BER_Art, BER_KS, BER_Fakt,
  BER_ZPZ_startstop, BER_ZER_startstop, BER_DatumMutieren, BER_Status4Mutieren, BER_TageVeraenderbar,
  BER_InZukunftErlauben, BER_Buchungssperre, BER_ZPZ_automatik, BER_Runden, BER_Planung, BER_Teamerfassung,
  BER_ZERnurAnsicht, BER_Mitternacht, BER_TeamPraesenzzeit, BER_MitternachtStunden, BER_TeamLight, FlagGeloescht)
VALUES
 (1, 1, 'Teamleiter', 1, '11111', '1111', 2, 2, 1, 0, 1, 1, 30, 0, '2000-01-01 00:00:00.000', 0, 15, 3, 1, 0, 1, 1, 0, 0, 0),
 (1, 2, 'Mitarbeiter', 1, '11111', '1111', 2, 2, 1, 1, 0, 0, 7, 0, '2000-01-01 00:00:00.000', 0, 15, 1, 0, 0, 0, 0, 0, 0, 0);

INSERT INTO A_Personal (Mandant_ID, LPE_ID, LPE_Nr, LPE_Suchbez, "LPE_Kürzel", LPE_KostenStd, LPE_VerrechnenStd, LPE_Kennwort, FlagGeloescht)
VALUES
 (1, 101, 1, 'Muster Daniel', 'DM', 55.0, 95.0, '1001', 0),
 (1, 102, 2, 'Keller Anna', 'AK', 50.0, 90.0, '1002', 0),
 (1, 103, 3, 'Brunner Beat', 'BB', 48.5, 85.0, '1003', 0);

INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, USR_UserBO, FlagGeloescht)
VALUES
 (1, 1, 'Daniel Muster', 'demo', 'test', 1, 101, 0),
 (1, 2, 'Anna Keller', 'anna', 'anna', 2, 102, 0),
 (1, 3, 'Beat Brunner', 'beat', 'beat', 2, 103, 0);

INSERT INTO Moravel_GruppenTeam (Mandant_ID, GTE_ID, GTE_BER_ID, GTE_LPE, FlagGeloescht)
VALUES (1, 1, 1, 102, 0), (1, 2, 1, 103, 0);

INSERT INTO A_Adressen (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung, ADR_Anrede, ADR_Name, ADR_Vorname, ADR_Strasse,
  ADR_PLZ, ADR_Ort, ADR_Land, ADR_Tel1, ADR_Email, FlagGeloescht)
VALUES
 (1, 201, 1001, 'MEIER', 'Herr', 'Meier', 'Hans', 'Bahnhofstrasse 1', '8001', 'Zürich', 'CH', '044 111 11 11', 'hans.meier@example.org', 0),
 (1, 202, 1002, 'SCHMID', 'Frau', 'Schmid', 'Petra', 'Dorfstrasse 12', '3011', 'Bern', 'CH', '031 222 22 22', 'petra.schmid@example.org', 0),
 (1, 203, 1003, 'BAU AG', 'Firma', 'Bau AG', '', 'Industrieweg 5', '4051', 'Basel', 'CH', '061 333 33 33', 'info@bau.example.org', 0),
 (1, 204, 1004, 'GERBER', 'Herr', 'Gerber', 'Urs', 'Seeweg 3', '6003', 'Luzern', 'CH', '041 444 44 44', '', 0),
 (1, 205, 1005, 'WOHNEN', 'Firma', 'Wohnen & Co.', '', 'Marktgasse 8', '9000', 'St. Gallen', 'CH', '071 555 55 55', '', 0);

INSERT INTO P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung, PRO_Start, PRO_Ende, PRO_Beschreibung, PRO_Erledigt,
  PRO_KS, FakturaCode, PRO_ADR1, PRO_ADR2, PRO_ADRRechnung, FilterZahl1, FlagGeloescht)
VALUES
 (1, 301, 'P-2026-01', 'Umbau Bahnhofstrasse', '2026-01-05 00:00:00.000', '2026-12-31 00:00:00.000', 'Küche und Bad', 0, '100', 'A', 201, 0, 201, 0, 0),
 (1, 302, 'P-2026-02', 'Neubau Industrieweg', '2026-02-01 00:00:00.000', '2027-06-30 00:00:00.000', 'Werkhalle', 0, '200', 'A', 203, 0, 203, 0, 0),
 (1, 303, 'P-2025-09', 'Sanierung Seeweg', '2025-09-01 00:00:00.000', '2026-03-31 00:00:00.000', 'Fassade', 1, '100', 'B', 204, 0, 204, 0, 0);

INSERT INTO R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ADR_ID, RKA_ExtAufNr, RKA_PRO, RKA_Bezeichnung, RKA_Status, RKA_StatusText,
  RKA_Datum1, RKA_Datum2, RKA_RechnungOrig, RKA_KS, FakturaCode, FlagGeloescht)
VALUES
 (1, 401, 201, 'A-1001', 301, 'Küchenmontage', '1', 'offen', '2026-01-10 00:00:00.000', '2026-02-10 00:00:00.000', 0, '100', 'A', 0),
 (1, 402, 202, 'A-1002', 0, 'Reparatur Heizung', '1', 'offen', '2026-01-12 00:00:00.000', '2026-01-20 00:00:00.000', 0, '300', 'A', 0),
 (1, 403, 205, 'A-1003', 0, 'Service Lüftung', '2', 'in Arbeit', '2026-01-15 00:00:00.000', '2026-03-01 00:00:00.000', 0, '300', 'A', 0);

INSERT INTO R_KWERKAUFTRAG (Mandant_ID, RKA_ID, RKA_ADR_ID, RKA_ExtAufNr, RKA_PRO, RKA_Bezeichnung, RKA_Status, RKA_StatusText,
  RKA_Datum1, RKA_Datum2, RKA_RechnungOrig, RKA_KS, FakturaCode, FlagGeloescht)
VALUES
 (1, 501, 203, 'W-2001', 302, 'Stahlbau Halle', '1', 'offen', '2026-02-01 00:00:00.000', '2026-05-31 00:00:00.000', 0, '200', 'A', 0),
 (1, 502, 201, 'W-2002', 301, 'Plattenarbeiten Bad', '1', 'offen', '2026-02-15 00:00:00.000', '2026-03-15 00:00:00.000', 0, '100', 'A', 0);

INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_TYPE, ZKA_StundenFaktor, ZKA_Leistung, ZKA_Spesen,
  ZKA_KmAnsatz, ZKA_MWSTC, ZKA_MWSTExcl, ZKA_Konto, ZKA_Eigensch, ZKA_KS, ZKA_StdETyp, ZKA_Lohnart, ZKA_LohnartStd,
  ZKA_Verrechnen, ZKA_Inaktiv, FlagGeloescht)
VALUES
 (1, '100', 'Montage', 1, 1.0, 1, 0, 0.0, 1, 0, '3400', 0, '100', 0, '', '', '1', 0, 0),
 (1, '110', 'Regie', 1, 1.0, 1, 0, 0.0, 1, 0, '3400', 0, '100', 0, '', '', '1', 0, 0),
 (1, '120', 'Werkstatt', 0, 1.0, 1, 0, 0.0, 1, 0, '3400', 0, '100', 0, '', '', '1', 0, 0),
 (1, '130', 'Überstunden 25%', 2, 1.25, 1, 0, 0.0, 1, 0, '3400', 0, '100', 0, '', '', '1', 0, 0),
 (1, '140', 'Service Lüftung', 3, 1.0, 9001, 0, 0.0, 1, 0, '3420', 0, '300', 0, '', '', '1', 0, 0),
 (1, '200', 'Fahrzeit', 1, 1.0, 1, 0, 0.0, 1, 0, '3410', 0, '200', 0, '', '', '1', 0, 0),
 (1, '900', 'Verpflegung', 4, 1.0, 0, 1, 25.0, 1, 0, '5800', 0, '900', 0, '', '', '1', 0, 0),
 (1, '910', 'Parkgebühr', 6, 1.0, 0, 1, 8.0, 1, 0, '5810', 0, '900', 0, '', '', '1', 0, 0),
 (1, '950', 'Kilometer', 5, 1.0, 0, 0, 0.7, 1, 0, '5820', 0, '900', 0, '', '', '1', 0, 0);

-- Articles: material booked by quantity, and the service that cost type 140 books.
INSERT INTO M_Material (Mandant_ID, MAT_ID, MAT_SP, MAT_Nr, MAT_AlternativNr, MAT_EANCODE, MAT_BerCode,
  MAT_Suchbezeichnung, MAT_Gruppe, MAT_Mengeneinheit, MAT_Preiseinheit, MAT_Bezeichnung, MTE_ZusatzText, FlagGeloescht)
VALUES
 (1, 9001, 0, 'L-100', '', '', '', 'SERVICE LUEFTUNG', 'Leistung', 'Pausch.', 1, 'Servicepauschale Lüftung', 'Filterwechsel und Kontrolle', 0),
 (1, 9101, 0, 'M-1001', '', '7610000000011', '', 'KUPFERROHR', 'Sanitär', 'm', 1, 'Kupferrohr 15 mm', '', 0),
 (1, 9102, 0, 'M-1002', '', '7610000000028', '', 'SILIKON', 'Bau', 'Stk', 1, 'Silikon weiss 310 ml', '', 0),
 (1, 9103, 0, 'M-1003', '', '7610000000035', '', 'SCHRAUBEN', 'Befestigung', 'Pack', 1, 'Schrauben 4x40 (100 Stk)', '', 0);

INSERT INTO M_MaterialPreise (Mandant_ID, MAT_ID, MAT_MAF_NR, MAT_AktiveWaehrung, MAT_AktuellerEP, MAT_AktuellerEP_EURO,
  MAT_VPKalkuliert, MAT_VPKalkuliert_EURO, FlagGeloescht)
VALUES
 (1, 9001, 0, 1, 60.0, 62.0, 120.0, 124.0, 0),
 (1, 9101, 0, 1, 8.5, 8.8, 14.0, 14.5, 0),
 (1, 9102, 0, 1, 6.2, 6.4, 11.9, 12.3, 0),
 (1, 9103, 0, 1, 4.8, 5.0, 9.5, 9.8, 0);

INSERT INTO Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung, FlagGeloescht)
VALUES (1, '100', 'Innenausbau', 0), (1, '200', 'Hochbau', 0), (1, '300', 'Haustechnik', 0), (1, '900', 'Verwaltung', 0);
