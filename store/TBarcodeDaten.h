/*
 * Holds the fields as plain get/set pairs with no parsing or checks of its own; each getter
 * returns its stored text, so callers compare strings.
 */
#pragma once
// The fields parsed out of one scanned code; all texts, empty unless the code set them.

#include <QString>

class TBarcodeDaten {
public:
    QString KostenStelle() const { return FKostenStelle; }
    void SetKostenStelle(const QString& v) { FKostenStelle = v; }
    QString KostenArt() const { return FKostenArt; }
    void SetKostenArt(const QString& v) { FKostenArt = v; }
    // The quantity is kept as text, so any conversion to a number is left to the reader.
    QString Anzahl() const { return FAnzahl; }
    void SetAnzahl(const QString& v) { FAnzahl = v; }
    QString Barcode() const { return FBarcode; }
    void SetBarcode(const QString& v) { FBarcode = v; }
    QString Faktura() const { return FFaktura; }
    void SetFaktura(const QString& v) { FFaktura = v; }
    QString Artikel() const { return FArtikel; }
    void SetArtikel(const QString& v) { FArtikel = v; }
    QString Text() const { return FText; }
    void SetText(const QString& v) { FText = v; }
    QString Adresse() const { return FAdresse; }
    void SetAdresse(const QString& v) { FAdresse = v; }
    QString Auftrag() const { return FAuftrag; }
    void SetAuftrag(const QString& v) { FAuftrag = v; }
    QString Projekt() const { return FProjekt; }
    void SetProjekt(const QString& v) { FProjekt = v; }
    QString Werkauftrag() const { return FWerkauftrag; }
    void SetWerkauftrag(const QString& v) { FWerkauftrag = v; }
    // "A" for an article or quantity code, "Z" for every other code.
    QString Typ() const { return FTyp; }
    void SetTyp(const QString& v) { FTyp = v; }
    QString PersonalNr() const { return FPersonalNr; }
    void SetPersonalNr(const QString& v) { FPersonalNr = v; }
    // "KOMMT", "GEHT", "ENDE" or empty.
    QString PraesenzCode() const { return FPraesenzCode; }
    void SetPraesenzCode(const QString& v) { FPraesenzCode = v; }
    QString MaterialID() const { return FMaterialID; }
    void SetMaterialID(const QString& v) { FMaterialID = v; }
    // The only field that is not text; it starts false.
    bool AnzahlGescannt() const { return FAnzahlGescannt; }
    void SetAnzahlGescannt(bool v) { FAnzahlGescannt = v; }

private:
    QString FKostenStelle;
    QString FKostenArt;
    QString FAnzahl;
    QString FBarcode;
    QString FFaktura;
    QString FArtikel;
    QString FText;
    QString FAdresse;
    QString FAuftrag;
    QString FProjekt;
    QString FWerkauftrag;
    QString FTyp;
    QString FPersonalNr;
    QString FPraesenzCode;
    QString FMaterialID;
    bool FAnzahlGescannt = false;
};
