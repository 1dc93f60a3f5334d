#pragma once
// The time-entry editor: one row of Z_Erfassung (work time, material, expenses or km) is loaded,
// its hours computed from its times (or its end from its hours), stopped, saved, continued or
// deleted. Every store locks the entry first and stops the synchronisation thread; only save and
// delete unlock it, and while it is locked the day overview stays frozen.

#include "DateTime.h"
#include "GlobalTypes.h"
#include "RecordKey.h"

#include <QWidget>
#include <functional>
#include <cstdint>

class DateEdit;
class NumericEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TextInputPanel;
class Tdm;
class TDayHost;
class TFrameTagInfo;
class TimeEdit;
class TimePickerPanel;
class TZeitAuswahl;

class TZerEditor : public QWidget {
    Q_OBJECT
public:
    // `zeitAuswahl` is the window's time spinner; without one the editor shows a spinner of its own.
    TZerEditor(TDayHost& host, bool& speichern, TFrameTagInfo& uebersicht, QWidget* parent = nullptr,
               TZeitAuswahl* zeitAuswahl = nullptr);

    void LeereEingabefelder();
    // Loads the record of that key (a MobileID alone names a record made here that has no server
    // id yet); a record that is not there leaves the editor as it was.
    void LadeZERInEingabe(const RecordKey& Satz);
    void BerechneZERZeiten(bool nurAnzeigen, bool ausTotal);
    void SperreEintrag(bool sperren);
    // Runs a field store of the entry (each keystroke's lock, a field's commit): a failure is said
    // at once with its reason, but once for the entry until a store goes through again, so typing
    // on does not repeat it. False when it failed.
    bool FeldGespeichert(const std::function<void()>& speichern);
    // Copies the saved entry to every member of the active team (the save, a scanned cost type);
    // false, with a message that gives the reason, when the team save failed and nothing changed.
    bool TeamKopieFuerAlleSpeichern();
    // Why a quantity outside what an entry holds (Tdm::ZerAnzahlErlaubt) is refused.
    static QString AnzahlBereichText();
    // An entry locked in the editor is let go (unlocked, no longer remembered for a restart),
    // as before the editor takes another record; nothing else of it changes.
    void GibGesperrtenEintragFrei();
    void SetzeBearbeitenButtons(bool enabled);
    // What the window offers while the entry in the editor is locked, without storing anything:
    // its fields open, its save and delete, the overview frozen.
    void ZeigeGesperrt();
    void SetzeFertigText(const QString& text);
    // Area 2 shown read-only: no save button.
    void ZeigeNurAnsicht();
    // What showing area 2 does inside the editor: the date labels, the time fields and the
    // hours edit by the start/stop right, and the save button only when the area is enabled.
    void BereichZeigen(bool enabled);
    // After a move to another day the editor shows no entry and is disabled.
    void nachTageswechsel();
    // Forgets the entry: no record behind the editor, its fields as at a fresh start. An entry
    // locked in it is let go first (GibGesperrtenEintragFrei), its text panel closed.
    void ZeigeKeinenEintrag();
    // The record of that key is the one behind the editor (its fields are not loaded).
    void SetzeEintrag(const RecordKey& Satz)
    {
        FEditZER_ID = Satz.id;
        FEditZER_MobileID = Satz.MobileID;
        FEditZER_LPE = Satz.person;
        FEditZER_ERFDAT = Satz.erfasst;
    }

    void cbStopZERClick();
    // The store rules of the two time fields after the spinner's OK.
    void TimeEdit_vonClosePicker();
    void TimeEdit_bisClosePicker();
    void Button_FertigClick();
    void Button_FortsetzenClick();
    void Button_LoescheZERClick();
    void Button_LoescheVonBisClick();

    // ---- fields: kind, type and billing buttons, pick lists, quantity and texts ----

    // Exactly one of the first four (or five) is true; display only sets the buttons and the
    // blocks they show, nothing else.
    void SetzeArt(bool Arbeitszeit, bool Material, bool Spesen, bool km, bool nurAnzeige);
    void SetzeTyp(bool Intern, bool Adresse, bool Auftrag, bool Werkauftrag, bool Projekt, bool nurAnzeige);
    void SetzeFaktura(bool V, bool W, bool K, bool G, bool N, bool nurAnzeige);
    // The object the next new entry is booked on (a scanned object), with its pick kind.
    void SetzeObjekt(int objektTyp, int objektID);
    // "A", "B", "P", "W", any other letter internal work; always display only.
    void SetzeTypNachKuerzel(const QString& kuerzel);
    // The first character of the code; any other character or none gives "V".
    void SetzeFakturaNachCode(const QString& code, bool nurAnzeige);
    // The kind buttons by the entry type (0 to 3 work time, 9 material, 4 and 6 expenses, 5 km).
    void SetzeArtNachTyp(int zerTyp);
    // The kind and type buttons, the object and the kind's block as the entry holds them (after
    // a pick list that a button opened was left without a pick).
    void ZeigeTypUndArtDesEintrags();
    // Defaults after a pick: the billing code of the object, else of the cost type, else "V"
    // (stored only when the buttons change); the cost centre of the object, and of the object
    // or else of the cost type (editor only).
    void FakturaVonBelegSetzen();
    QString FakturaVonBeleg() const;
    bool KostenstelleVonBelegSetzen();
    bool KostenstelleVonBelegOderKASetzen();
    // The kind and type buttons, cost-centre and billing rows by the person's rights.
    void ZeigeFelderNachRechten();
    void SetzeHoeheBezText();

    void Edit_KAClick();
    void Edit_KSClick();
    void Edit_ARTClick();
    void Edit_AnzahlChange();
    void Edit_AnzahlChangeTracking();
    void SpeedButton_StepperMinusClick();
    void SpeedButton_StepperPlusClick();
    void Edit_BezeichnungChange();
    void Edit_BezeichnungChangeTracking();
    void Button2Click();
    void Memo_ZusatztextEnter();
    void Button3Click();
    // After a cost-type pick of a from-to kind: the stop box and the time fields by the entry's
    // null flags and the start/stop right; an empty start becomes the rounded current time.
    void ZeigeZeitenNachKostenart();

    // ---- input panels: date pickers, hours edit and text panel ----

    // Opens a date picker preset to the working date, only for a person who may change dates.
    static void OeffneDatumsAuswahl(DateEdit* picker);
    // A chosen date the date rules refuse: the message, and the picker back on the working date
    // and hidden. True when refused.
    static bool DatumAbgelehnt(DateEdit* picker);
    void Label_DatumEingabeClick();
    void Label_AnzahlDatumClick();
    void DateEdit1ClosePicker();
    void DateEdit3ClosePicker();
    void Button_EditZeitTotalClick();
    void Edit_ZeitTotalChange();
    void Edit_ZeitTotalChangeTracking();
    // The text panel over the window's content area, made when it is first opened.
    TextInputPanel* TextEingabePanel();
    void ZeigeTextEingabe(bool memoForm, const QString& wert, const QString& feldName);
    void SchliesseTextEingabe(bool zeigen);
    void BtnText_OKClick();
    void btnText_AbbrechenClick();

    QWidget* ColorBox1 = nullptr;   // kind
    QWidget* ColorBox3 = nullptr;   // type
    QWidget* ColorBox4 = nullptr;   // billing
    QPushButton* SpeedButton_Zeit = nullptr;
    QPushButton* SpeedButton_Material = nullptr;
    QPushButton* SpeedButton_Spesen = nullptr;
    QPushButton* SpeedButton_km = nullptr;
    QPushButton* SpeedButton_Intern = nullptr;
    QPushButton* SpeedButton_Adresse = nullptr;
    QPushButton* SpeedButton_Auftrag = nullptr;
    QPushButton* SpeedButton_WerkAuftrag = nullptr;
    QPushButton* SpeedButton_Projekt = nullptr;
    QPushButton* SpeedButton_Verrechnen = nullptr;
    QPushButton* SpeedButton_Warten = nullptr;
    QPushButton* SpeedButton_Kulanz = nullptr;
    QPushButton* SpeedButton_Garantie = nullptr;
    QPushButton* SpeedButton_NichtVerrechnen = nullptr;
    QWidget* Layout_2_ART = nullptr;
    QWidget* Layout_KA = nullptr;
    QWidget* Layout_34_KS_Fakt = nullptr;
    QWidget* Layout_3_KS = nullptr;
    QWidget* Layout_4_Fakt = nullptr;
    QWidget* Layout_56_BezText = nullptr;
    QWidget* Layout_5_Bez = nullptr;
    QPushButton* Button2 = nullptr;   // ">>" shows or hides the additional text
    QPushButton* Button3 = nullptr;   // "Foto aufnehmen": the window's photo area for the object
    QPushButton* SpeedButton_StepperMinus = nullptr;
    QPushButton* SpeedButton_StepperPlus = nullptr;
    DateEdit* DateEdit1 = nullptr;   // date of a time entry
    DateEdit* DateEdit3 = nullptr;   // date of a quantity entry
    TextInputPanel* pnlTextEingabe = nullptr;   // none until the text panel is first opened

    // Editor state.
    int FEditZER_ID = 0;
    std::int32_t FEditZER_MobileID = 0;
    std::int32_t FFeldFehlerGesagtFuer = 0; // the entry whose failed field store was said
    int FEditZER_LPE = 0;
    TDateTime FEditZER_ERFDAT;
    // The entry in the editor, as every store addresses it.
    RecordKey Eintrag() const { return RecordKey(FEditZER_ID, FEditZER_MobileID, FEditZER_LPE, FEditZER_ERFDAT); }
    // A record just made here (its id is its MobileID; 0: none) becomes the one in the editor.
    void SetzeNeuenEintrag(std::int32_t MobileID) { SetzeEintrag(RecordKey(MobileID)); }
    int FObjektTyp = 4;     // 0 order, 1 work order, 2 project, 3 address, 4 internal
    int FObjektID = 0;
    TAuswahlTyp FObjektAuswahl = awtNone;
    QString FKostenArt, FKostenStelle, FFaktura = QStringLiteral("V"), FBezeichnung, FZusatztext;
    // Whether the user may record internal work (the "Intern" type button is offered).
    bool FInternErlaubt = true;

    TimeEdit* TimeEdit_von = nullptr;
    TimeEdit* TimeEdit_bis = nullptr;
    QLabel* Label_Std100 = nullptr;
    QCheckBox* cbStopZER = nullptr;
    NumericEdit* Edit_ZeitTotal = nullptr;
    QPushButton* Button_EditZeitTotal = nullptr;
    QPushButton* Button_LoescheVonBis = nullptr;
    QWidget* Layout_7_Zeit = nullptr;
    QWidget* Layout_Erfassung_Zeit = nullptr;
    QWidget* Layout_Erfassung_Menge = nullptr;
    QWidget* Layout_6_Text = nullptr;
    QLineEdit* Edit_ART = nullptr;
    QLineEdit* Edit_KA = nullptr;
    QLabel* Label_KAVorne = nullptr;
    QLineEdit* Edit_KS = nullptr;
    QLineEdit* Edit_Bezeichnung = nullptr;
    QPlainTextEdit* Memo_Zusatztext = nullptr;
    QLineEdit* Edit_Anzahl = nullptr;
    QLabel* Label_Einheit = nullptr;
    QLabel* Label_DatumEingabe = nullptr;
    QLabel* Label_AnzahlDatum = nullptr;
    QPushButton* Button_Fertig = nullptr;
    QPushButton* Button_LoescheZER = nullptr;
    QPushButton* Button_Fortsetzen = nullptr;
    TimePickerPanel* Zeit_Panel = nullptr;
    // The window's team bar, enabled with the editor's fields; none outside the main window.
    QWidget* Layout_TeamZER = nullptr;
    TZeitAuswahl* ZeitAuswahl = nullptr;

private:
    void baueOberflaeche();
    // The date labels show the working date.
    void ZeigeArbeitsdatum();
    // A chosen time that would end the entry before it starts: refused with a message, the field
    // shows the stored time again. True when refused.
    bool EndeVorBeginnAbgelehnt();
    void Speichern();
    int ZeitModus() const;
    bool IstArbeitszeit() const { return AktuellerTyp() >= 0 && AktuellerTyp() <= 3; }
    int AktuellerTyp() const;
    bool StartStopRecht() const;
    // Removes the team copies of the entry before it is saved as a single entry (team recording);
    // false, with a message that gives the reason, when the group stays as it was.
    bool TeamEintraegeEntfernen();
    // Starts the person's attendance at the entry's start where the rights ask for it.
    void PruefeAufOffeneZPZundStarteZPZ(TDateTime zeitpunkt);
    void baueFelder(class QVBoxLayout* v);
    void verbindeFelder();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;
    // Stores run only while the store flag is set and an entry is open.
    bool DarfSpeichern() const;
    // Refused quantities: a message, and the field shows the stored value again.
    void ZeigeGespeicherteAnzahl();
    void Stepper(int schritt);
    // The entry and the working date moved to the picker's day, shown in the label.
    void EintragAufDatum(DateEdit* picker, QLabel* label, const QString& text);
    bool FZeitTotalMarke = false;
    Tdm* dm() const;

    TDayHost& FHost;
    bool& FSpeichern;
    TFrameTagInfo& FUebersicht;
};
