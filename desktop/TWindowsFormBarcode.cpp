// Barcode input: a keyboard-wedge scanner types each code as one fast burst into the window. The
// collector decides whether a burst was a barcode; a code starts or ends attendance, ends open
// work, names the object of later entries, books a cost type's time or an article's quantity.

#include "TWindowsForm.h"

#include "ZerStatements.h"

#include "Clock.h"
#include "DialogService.h"
#include "Rounding.h"
#include "Savepoint.h"
#include "Scheduler.h"
#include "StoreOutcome.h"
#include "TBarcodeStringScan.h"
#include "TFrameTagInfo.h"
#include "TZerEditor.h"
#include "Tdm.h"
#include "Tdm_barcode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
constexpr int kMsZwischenZeichen = 200;
}

namespace {
// A key that edits or moves (Backspace, Delete, arrows, Escape...): Qt's special keys.
bool istSondertaste(int key) { return key >= Qt::Key_Escape && key != Qt::Key_unknown; }

bool istAbschluss(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab; }
} // namespace

bool TWindowsForm::BarcodeTaste(int Key, const QString& KeyChar, Qt::KeyboardModifiers Shift)
{
    // While nobody is logged in no burst is collected: the keys reach their field, nothing books.
    if (!bBarcodeScanAktiv || TerminalGesperrt() || !bAngemeldet)
        return false;
    const bool zeichen = !KeyChar.isEmpty() && KeyChar.at(0).isPrint();
    if (FBarcodeScanner) {
        // Every key of a burst is held, so none overtakes the characters before it. A scanner ends
        // its code with Enter or Tab: inside a burst they belong to the code. Any other key only
        // keeps the burst open; what it was decides later whether the burst can be a code.
        if (istAbschluss(Key))
            FBarcodeScanner->SetBarcode(QStringLiteral("\r"));
        else
            FBarcodeScanner->SetBarcode(zeichen && !(Shift & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ? KeyChar : QString());
        return true;
    }
    if (!zeichen || (Shift & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    Tdm* d = dm();
    TDateTime seit;
    if (!d || d->PauseGibIstPauseAktiv(d->AktuelleLPE, seit))
        return false; // a running pause stops barcode detection
    QPointer<TWindowsForm> self(this);
    FBarcodeScanner = TBarcodeStringScan::createWithCallBack(
        [self](const QString& code) {
            if (self)
                self->WennBarcode(code);
        },
        [self] {
            if (self)
                self->WennKeinBarcode();
        },
        KeyChar, kMsZwischenZeichen);
    return true;
}

void TWindowsForm::HalteTaste(QWidget* ziel, int Key, const QString& KeyChar, Qt::KeyboardModifiers Shift)
{
    FGehalteneTasten.push_back({QPointer<QWidget>(ziel), Key, KeyChar, Shift});
}

TWindowsForm::Burstart TWindowsForm::GehalteneTastenArt() const
{
    Burstart art = Burstart::Zeichen;
    for (const GehalteneTaste& t : FGehalteneTasten) {
        const bool druckbar = !t.text.isEmpty() && t.text.at(0).isPrint();
        if (istAbschluss(t.key))
            continue;
        if (t.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            art = Burstart::Getippt;
        else if (istSondertaste(t.key))
            art = Burstart::Getippt; // a scanner neither corrects nor moves the cursor
        else if (!t.text.isEmpty() && !druckbar)
            return Burstart::Undruckbar;
    }
    return art;
}

bool TWindowsForm::IstBarcode(const QString& text) const
{
    Tdm_barcode* parser = Tdm_barcode::instance();
    Tdm* d = dm();
    if (!parser || !d || text.isEmpty())
        return false;
    // Codes with a marker of their own are codes even when they name nothing known (an unknown
    // order still clears the last object); a bare text is a code only as a known article.
    static const QString marker = QStringLiteral("%$!/+");
    if (marker.contains(text.at(0)))
        return true;
    const auto daten = parser->BarcodeSplit(text);
    if (!daten->PraesenzCode().isEmpty() || !daten->KostenArt().isEmpty())
        return true;
    if (daten->Artikel().isEmpty())
        return false;
    QString nr, bez, einheit;
    return d->ScanGibMatID(daten->Artikel(), nr, bez, einheit) > 0;
}

void TWindowsForm::WennBarcode(const QString& text)
{
    switch (GehalteneTastenArt()) {
    case Burstart::Undruckbar:
        // A burst with a control character is no code we can trust: nothing is booked and nothing
        // is typed.
        FGehalteneTasten.clear();
        DialogService::instance().showMessage(
            QStringLiteral("Der gescannte Code enthält ein nicht druckbares Zeichen und wurde nicht gebucht."));
        BarcodeStringclassVernichten();
        return;
    case Burstart::Getippt:
        WennKeinBarcode();
        return;
    case Burstart::Zeichen:
        break;
    }
    if (!IstBarcode(text)) {
        WennKeinBarcode(); // fast typing: it belongs in its field
        return;
    }
    // The keystrokes were a code: none of them reaches a field.
    FGehalteneTasten.clear();
    BarcodeVerarbeiten(text);
}

void TWindowsForm::WennKeinBarcode()
{
    // No code: a person typed. The held keystrokes go where they were meant to, in their order,
    // as if they had just been typed.
    auto tasten = std::move(FGehalteneTasten);
    FGehalteneTasten.clear();
    FTastenWiedergabe = true;
    for (const GehalteneTaste& t : tasten) {
        if (TerminalTaste(t.key, t.text))
            continue;
        QWidget* ziel = t.ziel ? t.ziel.data() : nullptr;
        if (!ziel)
            continue;
        QKeyEvent druck(QEvent::KeyPress, t.key, t.modifiers, t.text);
        QApplication::sendEvent(ziel, &druck);
        QKeyEvent los(QEvent::KeyRelease, t.key, t.modifiers, t.text);
        QApplication::sendEvent(ziel, &los);
    }
    FTastenWiedergabe = false;
    BarcodeStringclassVernichten();
}

void TWindowsForm::BarcodeStringclassVernichten()
{
    QPointer<TWindowsForm> self(this);
    Scheduler::instance().timerOnUi(100, [self] {
        // A burst begun meanwhile keeps its collector.
        if (self && self->FBarcodeScanner && !self->FBarcodeScanner->CallBackGestartet()) {
            self->FBarcodeScanner.reset();
            self->FGehalteneTasten.clear();
        }
    });
}

void TWindowsForm::BarcodeVerarbeiten(const QString& text)
{
    Tdm* d = dm();
    Tdm_barcode* parser = Tdm_barcode::instance();
    // A session that ended while the burst was read books nothing of it.
    if (!d || !parser || !bAngemeldet) {
        BarcodeStringclassVernichten();
        return;
    }
    bool tagGeaendert = false;
    bool oeffnen = false;
    bool mengenArt = false;
    const int person = d->AktuelleLPE;
    const std::int32_t imEditor = ZerEditor->FEditZER_MobileID;
    try {
        const TDateTime jetzt = Clock::now();
        const TDateTime scanZeit = d->ZeitRunden(TDateTime(d->Arbeitsdatum.dateOnly().value() + jetzt.timeOnly().value()), 0, person);
        const auto daten = parser->BarcodeSplit(text);
        TaskZeigeTextInAppTitel(QStringLiteral("Barcode: ") + daten->Barcode(), 15000);

        FScanLetztesObjekt_Typ = d->InternalLeseINT(QStringLiteral("ScanLetztesObjekt_Typ"), 4);
        FScanLetztesObjekt_ID = d->InternalLeseINT(QStringLiteral("ScanLetztesObjekt_ID"), 0);

        if (daten->Typ() == QLatin1String("Z")) {
            const QString code = daten->PraesenzCode();
            if (!code.isEmpty() && scanZeit.dateOnly().value() == d->Arbeitsdatum.dateOnly().value()) {
                if (code == QLatin1String("KOMMT")) {
                    tagGeaendert = d->ZPZ_PruefeAufOffeneZPZundStarteZPZ(person, scanZeit, false) || tagGeaendert;
                } else if (code == QLatin1String("GEHT") || code == QLatin1String("PAUSE")) {
                    tagGeaendert = BeendeOffenePraesenzHeute(person, scanZeit) || tagGeaendert;
                } else if (code == QLatin1String("ENDE")) {
                    tagGeaendert = d->ZER_offeneZeitenAbschliessen(d->Arbeitsdatum.dateOnly(), scanZeit.timeOnly(), person, -2,
                                                                   false, d->FBER_Teamerfassung, true)
                                   || tagGeaendert;
                }
            }
            BarcodeObjektMerken(*daten);
            if (!daten->KostenArt().isEmpty()) {
                const QString ka = d->ScanGibKostenart(daten->KostenArt());
                if (ka != QLatin1String("KostenArtNichtVorhanden")) {
                    daten->SetKostenArt(ka);
                    BarcodeZeitBuchen(ka, scanZeit, oeffnen, mengenArt);
                    tagGeaendert = true;
                }
            }
        } else if (daten->Typ() == QLatin1String("A")) {
            if (daten->AnzahlGescannt()) {
                bool ok = false;
                const int menge = daten->Anzahl().trimmed().toInt(&ok);
                if (!ok || !Tdm::ZerAnzahlErlaubt(menge)) {
                    // Not a whole number, or more than an entry holds: nothing is booked, the
                    // person learns why.
                    DialogService::instance().showMessage(ok ? TZerEditor::AnzahlBereichText()
                                                             : QStringLiteral("'") + daten->Anzahl()
                                                                   + QStringLiteral("' ist kein gültiger Integerwert"));
                    BarcodeStringclassVernichten();
                    return;
                }
                FScanMenge = menge;
            }
            if (!daten->Artikel().isEmpty() && BarcodeArtikelBuchen(daten->Artikel(), scanZeit)) {
                tagGeaendert = true;
                oeffnen = true;
            }
        }
    } catch (const std::exception& e) {
        // A local database error: the code books nothing more, and says why; the collector is
        // released below.
        zeigeHandlerFehler(QStringLiteral("Der Barcode konnte nicht gebucht werden: "), e);
    }
    // What the code ended may be open in an editor, and an entry it booked is the editor's record.
    if (ZerEditor->FEditZER_MobileID != imEditor)
        ZeigeGebuchtenEintrag();
    else if (tagGeaendert)
        LadeEintraegeNeu();

    if (tagGeaendert && !oeffnen) {
        ZeigeTagesUebersicht(true, true);
        d->UpdateRestart();
    }
    BarcodeStringclassVernichten();
    if (oeffnen)
        OeffneGescanntenEintrag(mengenArt);
}

bool TWindowsForm::BeendeOffenePraesenzHeute(int person, TDateTime scanZeit)
{
    Tdm* d = dm();
    const TDateTime heute = Clock::today();
    auto q = d->GetQueryInstance();
    q->setSql(QStringLiteral("select ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_ERFDAT, ZPZ_Von from Z_Praesenzzeit where Mandant_ID = ")
              + QString::number(d->FMandantID)
              + QStringLiteral(" and ZPZ_Datum = :Tag and ZPZ_LPE_ID = :LPE and geloescht = 0 and BisIstNULL > 0 "
                               "order by ZPZ_Von desc"));
    q->paramByName(QStringLiteral("Tag")).setAsDate(heute);
    q->paramByName(QStringLiteral("LPE")).setAsInteger(person);
    q->open();
    if (q->eof())
        return false;
    // The record by its own key: another person's row may share its MobileID.
    const RecordKey mobileId = ZerStatements::schluesselAusZeile(*q, ZerStatements::Praesenz);
    const TDateTime von = q->fieldByName(QStringLiteral("ZPZ_Von")).asDateTime().timeOnly();
    q.reset();
    const TDateTime bis = scanZeit.timeOnly();
    const TDateTime dauer = TDateTime(bis.value() - von.value()).timeOnly();
    const double std100 = Rounding::to2Places(dauer.msecOfDay() / 60000 / 60.0);
    if (bis.msecOfDay() / 60000 < von.msecOfDay() / 60000) {
        // A leave before the arrival: the record stays as it was.
        DialogService::instance().showMessage(QStringLiteral("Die bis-Zeit darf nicht vor der von-Zeit liegen!"));
        return false;
    }
    // Times, finished and unlocked together with the end of the work that runs, or said with the
    // reason and left as it was.
    return PraesenzzeitGanzGespeichert([&] {
        return d->ZPZ_speichernZeiten(mobileId, heute, von, bis, dauer, std100, false) && d->ZPZ_speichernIstKomplett(mobileId, true)
               && d->ZPZ_SetzeGeperrt(mobileId, false);
    });
}

void TWindowsForm::BarcodeObjektMerken(const TBarcodeDaten& daten)
{
    Tdm* d = dm();
    const struct {
        QString nummer;
        int art;
        TObjektTyp typ;
    } objekte[] = {
        {daten.Auftrag(), 0, TObjektTyp::Auftrag},
        {daten.Werkauftrag(), 1, TObjektTyp::Werkauftrag},
        {daten.Projekt(), 2, TObjektTyp::Projekt},
        {daten.Adresse(), 3, TObjektTyp::Adresse},
    };
    for (const auto& o : objekte) {
        if (o.nummer.isEmpty())
            continue;
        const int id = d->ScanGibObjektID(o.typ, o.nummer);
        FScanLetztesObjekt_ID = id;
        FScanLetztesObjekt_Typ = id == -1 ? 4 : o.art;
        ZerEditor->SetzeObjekt(FScanLetztesObjekt_Typ, FScanLetztesObjekt_ID);
        d->InternalSchreibeINT(QStringLiteral("ScanLetztesObjekt_Typ"), FScanLetztesObjekt_Typ);
        d->InternalSchreibeINT(QStringLiteral("ScanLetztesObjekt_ID"), FScanLetztesObjekt_ID);
    }
}

std::int32_t TWindowsForm::BarcodeNeuerEintrag(TDateTime scanZeit)
{
    Tdm* d = dm();
    const std::int32_t id = d->ZER_Neu(scanZeit);
    if (id == 0 || id == -1)
        return 0; // no current person, or the insert failed
    // The booked entry becomes the editor's record: an entry locked there is let go first.
    ZerEditor->GibGesperrtenEintragFrei();
    ZerEditor->SetzeNeuenEintrag(id);
    d->ZER_speichernBeleg(id, FScanLetztesObjekt_Typ, FScanLetztesObjekt_ID);
    ZerEditor->SperreEintrag(true);
    return id;
}

void TWindowsForm::BarcodeZeitBuchen(const QString& ka, TDateTime scanZeit, bool& oeffnen, bool& mengenArt)
{
    Tdm* d = dm();
    const int person = d->AktuelleLPE;
    const std::int32_t id = BarcodeNeuerEintrag(scanZeit);
    if (id == 0)
        return;
    ZerEditor->FKostenArt = ka;
    int typ = 0;
    if (!BarcodeEintragGespeichert([&] {
            d->ZER_speichernBez(id, d->GibKABezVonKA(ka));
            d->ZER_speichernText(id, QString());
            d->ZER_speichernFAKT(id, ZerEditor->FakturaVonBeleg());
            if (ZerEditor->KostenstelleVonBelegOderKASetzen())
                d->ZER_speichernKS(id, ZerEditor->FKostenStelle);
            d->ZER_speichernKA(id, ka);
            typ = d->GibKAtype(ka);
            d->ZER_speichernType(id, typ);
        })) {
        oeffnen = true;
        return;
    }

    const bool teamTyp = (typ >= 0 && typ <= 4) || typ == 6;
    if (d->FBER_Teamerfassung && !d->FBER_TeamLight && teamTyp && d->TeamAktiveTeamMitgliederVorhanden()) {
        // As the editor's save: copies that cannot be written are said, and the entry opens in
        // the editor, still locked, to be saved again.
        if (!ZerEditor->TeamKopieFuerAlleSpeichern()) {
            oeffnen = true;
            return;
        }
        ZerEditor->SperreEintrag(false);
        return;
    }
    if (!BarcodeEintragGespeichert([&] { d->ZER_speichernZeiten(id, scanZeit.timeOnly(), TDateTime(), TDateTime(), 0, false, false); })) {
        oeffnen = true;
        return;
    }
    mengenArt = d->GibKAStdETyp(ka) == 2;
    if (typ < 4 && !mengenArt)
        d->ZER_offeneZeitenAbschliessen(d->Arbeitsdatum.dateOnly(), scanZeit.timeOnly(), person, id, false, d->FBER_Teamerfassung, true);
    if (typ >= 1 && typ <= 3 && !mengenArt)
        d->ZPZ_PruefeAufOffeneZPZundStarteZPZ(person, TDateTime(d->Arbeitsdatum.dateOnly().value() + scanZeit.timeOnly().value()), false);
    if (mengenArt)
        oeffnen = true;
    if (!BarcodeEintragGespeichert([&] { d->ZER_speichernKosten(id); })) {
        oeffnen = true;
        return;
    }
    ZerEditor->SperreEintrag(false);
    d->ZER_speichernIstKomplett(id, true);
}

bool TWindowsForm::BarcodeEintragGespeichert(const std::function<void()>& speichern)
{
    // The field stores catch their errors and note them: one that failed leaves the booking
    // unfinished, said with its reason, and the entry opens in the editor, still locked.
    return OhneFehler(QStringLiteral("Der gescannte Eintrag konnte nicht vollständig gespeichert werden"), speichern);
}

bool TWindowsForm::BarcodeArtikelBuchen(const QString& artikel, TDateTime scanZeit)
{
    Tdm* d = dm();
    QString nr, bez, einheit;
    const int matId = d->ScanGibMatID(artikel, nr, bez, einheit);
    if (matId <= 0)
        return false;
    const std::int32_t id = BarcodeNeuerEintrag(scanZeit);
    if (id == 0)
        return false;
    ZerEditor->FKostenArt = QString::number(matId);
    const bool gespeichert = BarcodeEintragGespeichert([&] {
        d->ZER_speichernBez(id, bez);
        d->ZER_speichernText(id, QString());
        d->ZER_speichernKA(id, QString());
        d->ZER_speichernMaterial(id, matId);
        d->ZER_speichernAnzahl(id, FScanMenge);
        d->ZER_speichernType(id, 9);
        d->ZER_speichernKosten(id);
    });
    FScanMenge = 1;
    // Opened in the editor either way; one not fully stored stays locked there, unfinished.
    if (!gespeichert)
        return true;
    ZerEditor->SperreEintrag(false);
    d->ZER_speichernIstKomplett(id, true);
    return true;
}

void TWindowsForm::ZeigeGebuchtenEintrag()
{
    LadeEintraegeNeu();
    // Booked to the end it is saved and unlocked; a booking cut short leaves it locked.
    Tdm* d = dm();
    if (d && d->Zer_AktuelleMobileIDlese() == ZerEditor->FEditZER_MobileID)
        ZerEditor->ZeigeGesperrt();
    else
        ZerEditor->SetzeBearbeitenButtons(false);
}

void TWindowsForm::OeffneGescanntenEintrag(bool mengenArt)
{
    QPointer<TWindowsForm> self(this);
    Scheduler::instance().timerOnUi(100, [self, mengenArt] {
        if (!self || !self->bAngemeldet)
            return;
        TZerEditor* e = self->ZerEditor;
        self->LadeZERInEingabe(e->Eintrag());
        self->SetzeBearbeitenButtons(true);
        e->Button_LoescheZER->setProperty("tag", 0);
        e->Button_LoescheZER->setText(QStringLiteral("Löschen"));
        self->ZeigeBereich(2, true);
        e->Button_Fortsetzen->hide();
        e->Button_Fertig->setText(QStringLiteral("Speichern"));
        self->FrameTagInfo->ListView_Uebersicht->setItemIndex(-1);
        self->TerminalTimerSchalten(false);
        if (mengenArt)
            e->Button_EditZeitTotalClick();
        else
            e->Edit_Anzahl->setFocus();
    });
}
