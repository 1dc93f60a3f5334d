-- The demo device's own photos, as the client's local file holds them: the three it sent earlier
-- (with the server's ids, as demo-seed.sql has their rows) and three still waiting for upload
-- (Owner 1, the device's negative ids), which the photo step of the next synchronisation sends to
-- the FTP server. Run by the sqlite3 shell in the folder demo-photos, whose pictures readfile()
-- reads, on a local file that has had its first synchronisation with the demo tenant: a first (full)
-- synchronisation drops the photos already sent, which never come back down from the server.
INSERT INTO Moravel_Fotos (Mandant_ID, PIC_ID, PIC_ObjTyp, PIC_ObjID, PIC_Bild, PIC_BildName, PIC_TimeStamp, PIC_User,
  Owner, MobileID, PIC_ZER_ID)
VALUES
 (1, 1, 'B', 401, readfile('demo_kueche_vorher.jpg'), 'demo_kueche_vorher.jpg',
  strftime('%Y-%m-%d 07:40:00.000', 'now', 'localtime', '-7 days'), 'demo', 0, 0, 0),
 (1, 2, 'A', 203, readfile('demo_bau_ag_zufahrt.jpg'), 'demo_bau_ag_zufahrt.jpg',
  strftime('%Y-%m-%d 10:15:00.000', 'now', 'localtime', '-5 days'), 'demo', 0, 0, 0),
 (1, 3, 'P', 302, readfile('demo_halle_fundament.jpg'), 'demo_halle_fundament.jpg',
  strftime('%Y-%m-%d 14:05:00.000', 'now', 'localtime', '-3 days'), 'demo', 0, 0, 0),
 (1, -1, 'B', 401, readfile('demo_kueche_montage.jpg'), 'demo_kueche_montage.jpg',
  strftime('%Y-%m-%d 11:20:00.000', 'now', 'localtime', '-1 days'), 'demo', 1, 0, 0),
 (1, -2, 'W', 502, readfile('demo_bad_platten.jpg'), 'demo_bad_platten.jpg',
  strftime('%Y-%m-%d 15:45:00.000', 'now', 'localtime', '-1 days'), 'demo', 1, 0, 0),
 (1, -3, 'I', 0, readfile('demo_werkstatt_regal.jpg'), 'demo_werkstatt_regal.jpg',
  strftime('%Y-%m-%d 08:05:00.000', 'now', 'localtime'), 'demo', 1, 0, 0);
