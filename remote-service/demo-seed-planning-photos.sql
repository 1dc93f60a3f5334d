-- Added to demo-seed.sql by the demo and the demo tenant's test (the other tests start from the
-- plain seed, without planning or photos on the server).
-- Planning: two teams ("Montage" led by demo with anna, "Service" led by beat) and their jobs from
-- yesterday to four days ahead, dated from the day the service is seeded.
-- Photos: the rows of three photos the demo device sent earlier (the demo puts their files into the
-- FTP server's folder 4711); the device's own photos, these three and three still waiting for
-- upload, are in demo-device.sql, the pictures in demo-photos/.

-- Planning teams and their members, at planning version 1 (the tenant's SyncVersion.ID_Planung).
INSERT INTO Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe, MTM_ERFDAT, MTM_ERFUSER, MTM_MUTDAT,
  MTM_MUTUSER, SyncVersion)
VALUES
 (1, '{6F1C2A10-5D3B-4E8A-9C21-0A1B2C3D4E01}', 'Montage', 4282090180, '2026-01-01 00:00:00.000', 'demo', '2026-01-01 00:00:00.000', 'demo', 1),
 (1, '{6F1C2A10-5D3B-4E8A-9C21-0A1B2C3D4E02}', 'Service', 4292908587, '2026-01-01 00:00:00.000', 'demo', '2026-01-01 00:00:00.000', 'demo', 1);

INSERT INTO Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, MTP_ERFDAT, MTP_ERFUSER, MTP_MUTDAT,
  MTP_MUTUSER, SyncVersion)
VALUES
 (1, '{6F1C2A10-5D3B-4E8A-9C21-0A1B2C3D4E01}', 101, 1, '2026-01-01 00:00:00.000', 'demo', '2026-01-01 00:00:00.000', 'demo', 1),
 (1, '{6F1C2A10-5D3B-4E8A-9C21-0A1B2C3D4E01}', 102, 0, '2026-01-01 00:00:00.000', 'demo', '2026-01-01 00:00:00.000', 'demo', 1),
 (1, '{6F1C2A10-5D3B-4E8A-9C21-0A1B2C3D4E02}', 103, 1, '2026-01-01 00:00:00.000', 'demo', '2026-01-01 00:00:00.000', 'demo', 1);

-- Jobs: day relative to the seeding day, start and end hour, team (M Montage, S Service, empty none),
-- the objects and their texts; the one of yesterday is still open.
WITH job (nr, guid, tag, von, bis, team, betreff, text, pro, auftrag, werkauftrag, adresse,
          objekt_adresse, objekt_auftrag, objekt_werkauftrag, objekt_projekt) AS (VALUES
 (1, '{8A4E0C21-7B6D-4F3A-8E10-1C2D3E4F5001}', -1, 7, 12, 'M', 'Küche Unterschränke', 'Sockel nivellieren', 301, 401, 0, 201,
  'Meier Hans, Zürich', 'A-1001 Küchenmontage', '', 'P-2026-01 Umbau Bahnhofstrasse'),
 (2, '{8A4E0C21-7B6D-4F3A-8E10-1C2D3E4F5002}', 0, 7, 16, 'M', 'Küche Oberschränke', 'Mit Anna, Leiter mitnehmen', 301, 401, 0, 201,
  'Meier Hans, Zürich', 'A-1001 Küchenmontage', '', 'P-2026-01 Umbau Bahnhofstrasse'),
 (3, '{8A4E0C21-7B6D-4F3A-8E10-1C2D3E4F5003}', 0, 8, 11, 'S', 'Heizung entlüften', 'Kunde ab 8 Uhr zu Hause', 0, 402, 0, 202,
  'Schmid Petra, Bern', 'A-1002 Reparatur Heizung', '', ''),
 (4, '{8A4E0C21-7B6D-4F3A-8E10-1C2D3E4F5004}', 1, 7, 17, 'M', 'Bad Wandplatten', 'Platten liegen im Keller', 301, 0, 502, 201,
  'Meier Hans, Zürich', '', 'W-2002 Plattenarbeiten Bad', 'P-2026-01 Umbau Bahnhofstrasse'),
 (5, '{8A4E0C21-7B6D-4F3A-8E10-1C2D3E4F5005}', 1, 13, 16, 'S', 'Lüftung Service', 'Filter mitnehmen', 0, 403, 0, 205,
  'Wohnen & Co., St. Gallen', 'A-1003 Service Lüftung', '', ''),
 (6, '{8A4E0C21-7B6D-4F3A-8E10-1C2D3E4F5006}', 2, 7, 16, 'M', 'Stahlbau Halle', 'Kran ab 9 Uhr', 302, 0, 501, 203,
  'Bau AG, Basel', '', 'W-2001 Stahlbau Halle', 'P-2026-02 Neubau Industrieweg'),
 (7, '{8A4E0C21-7B6D-4F3A-8E10-1C2D3E4F5007}', 3, 8, 12, '', 'Besichtigung Seeweg', 'Offerte Fassade', 303, 0, 0, 204,
  'Gerber Urs, Luzern', '', '', 'P-2025-09 Sanierung Seeweg'),
 (8, '{8A4E0C21-7B6D-4F3A-8E10-1C2D3E4F5008}', 4, 7, 12, 'S', 'Wartung Lüftung', 'Zweiter Termin', 0, 403, 0, 205,
  'Wohnen & Co., St. Gallen', 'A-1003 Service Lüftung', '', ''))
INSERT INTO Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_OrderNr, MPL_Betreff, MPL_Text, MPL_PRO, MPL_RKA_ID_A,
  MPL_RKA_ID_W, MPL_ADR_ID, MPL_MTM_GUID, MPL_ERFDAT, MPL_ERFUSER, MPL_MUTDAT, MPL_MUTUSER, Owner, gesperrt, komplett,
  erledigt, geloescht, ObjektAdresse, ObjektAuftrag, ObjektWerkAuftrag, ObjektProjekt, MPL_KA, MPL_Erledigt, MPL_von,
  MPL_bis, MPL_TER_Backcolor, FlagGeloescht)
SELECT 1, guid, strftime('%Y-%m-%d 00:00:00.000', 'now', 'localtime', tag || ' days'), nr, betreff, text, pro, auftrag,
  werkauftrag, adresse,
  CASE team WHEN 'M' THEN '{6F1C2A10-5D3B-4E8A-9C21-0A1B2C3D4E01}' WHEN 'S' THEN '{6F1C2A10-5D3B-4E8A-9C21-0A1B2C3D4E02}' ELSE '' END,
  '2026-01-01 00:00:00.000', 'demo', '2026-01-01 00:00:00.000', 'demo', 0, 0, 0, 0, 0,
  objekt_adresse, objekt_auftrag, objekt_werkauftrag, objekt_projekt, '100', 0,
  strftime('%Y-%m-%d ', 'now', 'localtime', tag || ' days') || printf('%02d:00:00.000', von),
  strftime('%Y-%m-%d ', 'now', 'localtime', tag || ' days') || printf('%02d:00:00.000', bis), '', 0
FROM job;

-- Photos the device sent before: their rows on the server (the files are in the FTP folder 4711).
INSERT INTO Moravel_Fotos (Mandant_ID, PIC_ID, PIC_ObjTyp, PIC_ObjID, PIC_BildName, PIC_TimeStamp, PIC_User, MobileID,
  Owner, OwnerFTP, PIC_ZER_ID)
VALUES
 (1, 1, 'B', 401, 'demo_kueche_vorher.jpg', strftime('%Y-%m-%d 07:40:00.000', 'now', 'localtime', '-7 days'), 'demo', 0, 0, 1, 0),
 (1, 2, 'A', 203, 'demo_bau_ag_zufahrt.jpg', strftime('%Y-%m-%d 10:15:00.000', 'now', 'localtime', '-5 days'), 'demo', 0, 0, 1, 0),
 (1, 3, 'P', 302, 'demo_halle_fundament.jpg', strftime('%Y-%m-%d 14:05:00.000', 'now', 'localtime', '-3 days'), 'demo', 0, 0, 1, 0);
