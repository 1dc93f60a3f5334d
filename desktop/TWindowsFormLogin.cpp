// The user-data area of the main window: login, stored login at start-up, start link, stored
// logins and the reload and test-data buttons.

#include "TWindowsForm.h"
#include "FailureText.h"

#include "Clock.h"
#include "DateEdit.h"
#include "DialogService.h"
#include "Drawer.h"
#include "TFrameTagInfo.h"
#include "TZeitAuswahl.h"
#include "Tdm.h"
#include "platform/core/InstallSettings.h"
#include "uikit/SelectionOverlay.h"
#include "uikit/WidgetNames.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

int alsZahl(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString testDatum(const char* key)
{
    return InstallSettings::text(QStringLiteral("TestData"), QString::fromLatin1(key));
}

}

QString TWindowsForm::StartLinkTag()
{
    return InstallSettings::text(QStringLiteral("StartLink"), QStringLiteral("Tag"), QStringLiteral("MVLINK"));
}

QString TWindowsForm::UserEntferntText(const QString& userKurz)
{
    return QStringLiteral("Der Benutzer „%1“ wurde auf dem Server entfernt, die Anmeldung ist beendet. Bereits "
                          "gespeicherte Einträge bleiben auf dem Gerät und werden bei der nächsten Synchronisation übertragen.")
        .arg(userKurz);
}

void TWindowsForm::BaueLoginBereich(QBoxLayout* layout)
{
    QWidget* parent = layout->parentWidget();
    label_Firmaname = named(new QLabel(QStringLiteral("Bitte zuerst Anmelden"), parent), "label_Firmaname");
    Label_UserName = named(new QLabel(parent), "Label_UserName");
    Label_Personal = named(new QLabel(parent), "Label_Personal");
    auto* form = new QFormLayout();
    auto edit = [&](QLineEdit*& e, const char* name, const QString& caption, bool secret) {
        e = named(new QLineEdit(parent), name);
        // Passwords and keys echo as dots.
        if (secret)
            e->setEchoMode(QLineEdit::Password);
        form->addRow(caption, e);
    };
    edit(Edit_FirmaPin, "Edit_FirmaPin", QStringLiteral("Firmen-PIN"), false);
    edit(Edit_FirmaKennwort, "Edit_FirmaKennwort", QStringLiteral("Firmen-Kennwort"), true);
    edit(Edit_userKurz, "Edit_userKurz", QStringLiteral("Benutzer"), false);
    edit(Edit_userKennwort, "Edit_userKennwort", QStringLiteral("Kennwort"), true);
    edit(Edit_Crypto1, "Edit_Crypto1", QStringLiteral("Schlüssel 1"), true);
    edit(Edit_Crypto2, "Edit_Crypto2", QStringLiteral("Schlüssel 2"), true);
    edit(Edit_Crypto3, "Edit_Crypto3", QStringLiteral("Schlüssel 3"), true);
    btn_Einloggen = named(new QPushButton(QStringLiteral("Einloggen"), parent), "btn_Einloggen");
    Button_LoginDelete = named(new QPushButton(QStringLiteral("Login löschen"), parent), "Button_LoginDelete");
    Button_NeuLaden = named(new QPushButton(QStringLiteral("Neu laden"), parent), "Button_NeuLaden");
    Button_LoginAuswahl = named(new QPushButton(QStringLiteral("Gespeicherte Logins"), parent), "Button_LoginAuswahl");
    layout->addWidget(label_Firmaname);
    layout->addWidget(Label_UserName);
    layout->addWidget(Label_Personal);
    layout->addLayout(form);
    for (QWidget* w : {static_cast<QWidget*>(btn_Einloggen), static_cast<QWidget*>(Button_LoginAuswahl),
                       static_cast<QWidget*>(Button_LoginDelete), static_cast<QWidget*>(Button_NeuLaden)})
        layout->addWidget(w);
    connect(btn_Einloggen, &QPushButton::clicked, this, [this] { btn_EinloggenClick(false); });
    connect(Button_LoginDelete, &QPushButton::clicked, this, [this] { Button_LoginDeleteClick(); });
    connect(Button_NeuLaden, &QPushButton::clicked, this, [this] { Button_NeuLadenClick(); });
    connect(Button_LoginAuswahl, &QPushButton::clicked, this, [this] { Button_LoginAuswahlClick(); });
    if (btn_Testdaten)
        connect(btn_Testdaten, &QPushButton::clicked, this, [this] { btn_TestdatenClick(); });
}

void TWindowsForm::ZeigeSchluessel(int c1, int c2, int c3)
{
    // 0 is no key: the field stays empty instead of showing one dot for it.
    const auto zeige = [](QLineEdit* e, int wert) { e->setText(wert == 0 ? QString() : QString::number(wert)); };
    zeige(Edit_Crypto1, c1);
    zeige(Edit_Crypto2, c2);
    zeige(Edit_Crypto3, c3);
}

void TWindowsForm::ZeigeGespeicherteSchluessel(int pin, const QString& userKurz)
{
    Tdm* d = dm();
    ZeigeSchluessel(d->LoginDatenGibCrypto(pin, userKurz, QStringLiteral("Crypto1")),
                    d->LoginDatenGibCrypto(pin, userKurz, QStringLiteral("Crypto2")),
                    d->LoginDatenGibCrypto(pin, userKurz, QStringLiteral("Crypto3")));
}

bool TWindowsForm::IstTestdatenLogin(const QString& firmaPinKennwort)
{
    return firmaPinKennwort == testDatum("FirmaPin") + testDatum("FirmaKennwort");
}

int TWindowsForm::GibMandantIDvonUserdaten()
{
    Tdm* d = dm();
    return d ? d->GetMandantIDvonUserdaten() : 0;
}

QString TWindowsForm::GibLinkFeld(const QStringList& elemente, int ziffer)
{
    QString result;
    const QChar digit = QChar(u'0' + ziffer);
    for (const QString& e : elemente) {
        if (!e.isEmpty() && e.at(0) == digit)
            result = e.mid(1);
    }
    return result;
}

bool TWindowsForm::LeseLoginDatenUndRechte()
{
    Tdm* d = dm();
    if (!d)
        return false;
    FLogin.pin = d->InternalLeseTXT(QStringLiteral("Firma_PIN"), QString());
    FLogin.firmaKennwort = d->InternalLeseTXT(QStringLiteral("Firma_Kennwort"), QString());
    FLogin.userKurz = d->InternalLeseTXT(QStringLiteral("User_Kurz"), QString());
    FLogin.userKennwort = d->InternalLeseTXT(QStringLiteral("User_Kennwort"), QString());
    FLogin.lpeId = d->InternalLeseINT(QStringLiteral("User_LPE_ID"), 0);
    FLogin.firmaName = d->InternalLeseTXT(QStringLiteral("Firma_Name"), QString());
    FLogin.userName = d->InternalLeseTXT(QStringLiteral("User_Name"), QString());

    if (!FLogin.firmaName.isEmpty())
        label_Firmaname->setText(FLogin.firmaName);
    Label_UserName->setText(FLogin.userName);
    Edit_FirmaPin->setText(FLogin.pin);
    Edit_FirmaKennwort->setText(FLogin.firmaKennwort);
    Edit_userKurz->setText(FLogin.userKurz);
    Edit_userKennwort->setText(FLogin.userKennwort);
    const int pin = alsZahl(FLogin.pin);
    ZeigeGespeicherteSchluessel(pin, FLogin.userKurz);

    const int mandant = d->GetMandantIDvonPinUndKennwort(pin, FLogin.firmaKennwort);
    const bool angemeldet = d->CheckUserKennwortMitMandantIDundUserKurz(mandant, FLogin.userKurz, FLogin.userKennwort)
        && !FLogin.pin.isEmpty() && !FLogin.firmaKennwort.isEmpty() && !FLogin.userKurz.isEmpty();
    // The planner's team permissions go by the user's id: nobody's while nobody is logged in.
    d->AngemeldeterUserID = 0;
    if (angemeldet)
        d->GibLPE_IDvonUser(mandant, FLogin.userKurz, FLogin.userKennwort);
    FSitzungsUserAufGeraet = angemeldet && d->UserAufGeraet(mandant, FLogin.userKurz);
    if (angemeldet) {
        d->AktuelleLPE = FLogin.lpeId;
        d->AngemeldeteLPE = FLogin.lpeId;
        d->AktuelleLPEName = FLogin.userName;
        d->AngemeldeterUserKurz = FLogin.userKurz;
        d->AngemeldeterFirmaName = FLogin.firmaName;
        Label_Personal->setText(FLogin.userName);
        d->FMandantID = mandant;
        Label_TopInfo->setText(FLogin.firmaName + QStringLiteral("   -   ") + FLogin.userName);
        // The rights of the person's group; a person without a group gets the defaults.
        d->FBER_Praesenzzeit = true;
        d->FBER_Typ = QStringLiteral("11111");
        d->FBER_Art = QStringLiteral("1111");
        d->FBER_KS = 2;
        d->FBER_Fakt = 2;
        d->FBER_Mitternacht = false;
        d->FBER_MitternachtStunden = 0;
        d->FBER_Teamerfassung = d->FBER_TeamPraesenzzeit = d->FBER_TeamLight = false;
        try {
            auto q = d->GetQueryInstance();
            // The group of the account she logged in with: one person may have two.
            q->setSql(QStringLiteral(
                "select g.BER_Praesenzzeit, g.BER_Typ, g.BER_Art, g.BER_KS, g.BER_Fakt, g.BER_Mitternacht, "
                "g.BER_Teamerfassung, g.BER_TeamPraesenzzeit, g.BER_MitternachtStunden, g.BER_TeamLight "
                "from Moravel_User join Moravel_Gruppen g on g.BER_ID = Moravel_User.USR_BER_ID "
                "and g.Mandant_ID = Moravel_User.Mandant_ID where ")
                      + d->RechteKontoBedingung(FLogin.lpeId, QStringLiteral("LPE_ID"))
                      + QStringLiteral(" and Moravel_User.Mandant_ID = :Mandant_ID limit 1"));
            q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(FLogin.lpeId);
            q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(d->FMandantID);
            q->open();
            if (!q->eof()) {
                d->FBER_Praesenzzeit = q->fieldByName(QStringLiteral("BER_Praesenzzeit")).asInteger() != 0;
                d->FBER_Typ = q->fieldByName(QStringLiteral("BER_Typ")).asString();
                d->FBER_Art = q->fieldByName(QStringLiteral("BER_Art")).asString();
                d->FBER_KS = q->fieldByName(QStringLiteral("BER_KS")).asInteger();
                d->FBER_Fakt = q->fieldByName(QStringLiteral("BER_Fakt")).asInteger();
                d->FBER_Mitternacht = q->fieldByName(QStringLiteral("BER_Mitternacht")).asInteger() != 0;
                d->FBER_Teamerfassung = q->fieldByName(QStringLiteral("BER_Teamerfassung")).asInteger() != 0;
                d->FBER_TeamPraesenzzeit = q->fieldByName(QStringLiteral("BER_TeamPraesenzzeit")).asInteger() != 0;
                d->FBER_MitternachtStunden = q->fieldByName(QStringLiteral("BER_MitternachtStunden")).asInteger();
                d->FBER_TeamLight = q->fieldByName(QStringLiteral("BER_TeamLight")).asInteger() != 0;
            }
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Anmeldung: Rechte der Gruppe nicht gelesen, die bisherigen bleiben"));
        }
    } else {
        Label_TopInfo->setText(QStringLiteral("Benutzerdaten bitte angeben..."));
    }
    return angemeldet;
}

void TWindowsForm::btn_EinloggenClick(bool terminal)
{
    Tdm* d = dm();
    if (!d)
        return;
    FrameTagInfo->SchliesseMonatskalender(false);
    d->PauseAbbrechen();
    Button_Pause->update();
    FrameTagInfo->update();
    BeendeCloudThread();
    ZeigeSyncSymbol(false);
    QCoreApplication::processEvents();
    TrenneRemoteDatenbank();

    if (Edit_FirmaPin->text().isEmpty() || Edit_FirmaKennwort->text().isEmpty() || Edit_userKurz->text().isEmpty()) {
        DialogService::instance().showMessage(QStringLiteral("Bitte alle Felder ausfüllen"));
        if (!bAngemeldet)
            ZeigeSyncSymbol(false);
        return;
    }
    d->AngemeldeterFirmaName.clear();
    bool pinOk = false;
    const int pin = Edit_FirmaPin->text().trimmed().toInt(&pinOk);
    if (!pinOk) {
        // The conversion error ends the login; nothing is stored.
        DialogService::instance().showMessage(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(Edit_FirmaPin->text()));
        return;
    }
    const int c1 = alsZahl(Edit_Crypto1->text());
    const int c2 = alsZahl(Edit_Crypto2->text());
    const int c3 = alsZahl(Edit_Crypto3->text());
    // Whatever comes of it, the session going on ends here (a refused login logs out, another
    // one replaces it): what it opened and locked goes while its user is still the one named.
    d->BeendeSitzung();
    QString firmaName;
    QString userName;
    int lpeId = 0;
    int status = 0;
    int mandant = 0;
    const bool ok = d->CheckUserdatenMitBerechtigungUndStatus(pin, Edit_FirmaKennwort->text(), Edit_userKurz->text(),
                                                              Edit_userKennwort->text(), c1, c2, c3, firmaName, userName,
                                                              lpeId, status, mandant);
    bAngemeldet = ok;
    // The window was closed while the server was asked: nothing more to tell or show.
    if (FSchliessenNachNetz)
        return;
    if (!ok) {
        // Nobody is logged in now. The terminal keeps its tenant: its lock screen stays, and the
        // next person signs in by number.
        VergissSitzung(!terminal);
        ZeigeAnmeldungAbgelehnt(QStringLiteral("Die eingegebenen Daten sind nicht korrekt!"));
        return;
    }
    bool schluesselOk = false;
    if (!firmaName.isEmpty()) {
        label_Firmaname->setText(firmaName);
        // The key check compares with the stored firm name; the tenant's settings are kept only
        // once the whole login has passed, so a refused one leaves the previous login's in place.
        const QString nameBisher = d->InternalLeseTXT(QStringLiteral("Firma_Name"), QString());
        d->InternalSchreibeTXT(QStringLiteral("Firma_Name"), firmaName);
        schluesselOk = terminal ? true : d->LoginDatenPruefeCrypto(mandant, c1, c2, c3);
        if (!schluesselOk)
            d->InternalSchreibeTXT(QStringLiteral("Firma_Name"), nameBisher);
        if (FSchliessenNachNetz)
            return;
        // Keys that the check refused, or could not make, would replace the tenant's good ones.
        if (schluesselOk)
            d->LoginDatenSetCrypto(pin, Edit_Crypto1->text(), Edit_Crypto2->text(), Edit_Crypto3->text());
    }
    Label_UserName->setText(userName);
    if (schluesselOk && bAngemeldet) {
        d->AktuelleLPE = lpeId;
        d->AktuelleLPEName = userName;
        Label_Personal->setText(userName);
        d->InternalSchreibeTXT(QStringLiteral("Firma_PIN"), Edit_FirmaPin->text());
        d->InternalSchreibeTXT(QStringLiteral("Firma_Kennwort"), Edit_FirmaKennwort->text());
        d->InternalSchreibeTXT(QStringLiteral("User_Kurz"), Edit_userKurz->text());
        d->InternalSchreibeTXT(QStringLiteral("User_Kennwort"), Edit_userKennwort->text());
        d->InternalSchreibeINT(QStringLiteral("User_LPE_ID"), lpeId);
        d->InternalSchreibeTXT(QStringLiteral("Firma_Name"), firmaName);
        d->InternalSchreibeTXT(QStringLiteral("User_Name"), userName);
        d->InternalSchreibeINT(QStringLiteral("MandantStatus"), status);
        d->InternalSchreibeBool(QStringLiteral("User_Anmeldung_OK"), true);
        d->InternalSchreibeINT(QStringLiteral("Mandant_ID"), mandant);
        d->InternalSchreibeTXT(QStringLiteral("Firma_Pin_Kennwort_bisher"),
                               d->InternalLeseTXT(QStringLiteral("Firma_PIN"), QString())
                                   + d->InternalLeseTXT(QStringLiteral("Firma_Kennwort"), QString()));
        LeseLoginDatenUndRechte();
        // A new login starts with an empty active team: that of the tenant just logged in to. One
        // that cannot be emptied is said, and the login goes on.
        runHandler([&] { d->TeamLoescheAktiveTeamLPEs(); }, QStringLiteral("Das Team konnte nicht geändert werden: "));
        MitternachtsStempelung();
        if (d->Arbeitsdatum.dateOnly().value() != Clock::today().value()) {
            d->Arbeitsdatum = Clock::now();
            ZeigeDatum();
        }
        StarteUpdatePruefung(true);
        ZeigeNeueSitzung();
    } else {
        // The login did not complete: no thread may start later with half of it, and nothing is
        // booked for it.
        VergissSitzung(!terminal);
        ZeigeAnmeldungAbgelehnt(QStringLiteral("Daten waren unvollständig oder nicht korrekt"));
    }
    if (!bAngemeldet)
        ZeigeSyncSymbol(false);
}

void TWindowsForm::ZeigeNeueSitzung()
{
    // Nothing of the previous user's records stays on screen, and the planner acts for the user
    // logged in now.
    ZeigeKeineEintraege();
    ZeigeBereich(2, false);
    bSpeichern = true;
    ZeigeTagesUebersicht(true, true);
    AktualisierePlaner();
    Tdm* d = dm();
    if (FTerminalSperreAusstehend && d && d->InternalLeseBool(QStringLiteral("TerminalAktiv"), false)) {
        FTerminalSperreAusstehend = false;
        TerminalSperren();
    }
}

void TWindowsForm::ZeigeAnmeldungAbgelehnt(const QString& text)
{
    Tdm* d = dm();
    const auto fehler = d ? d->LoginServerNichtErreicht() : std::nullopt;
    const QString geraet = d ? d->LoginGeraetFehler() : QString();
    if (!fehler && !geraet.isEmpty())
        DialogService::instance().showMessage(
            QStringLiteral("Die Anmeldung konnte auf diesem Gerät nicht gespeichert werden, es wurde nichts geändert: %1").arg(geraet));
    else if (!fehler)
        DialogService::instance().showMessage(text);
    else if (fehler->kind() == RemoteError::Kind::Tls || fehler->kind() == RemoteError::Kind::Connection)
        DialogService::instance().showMessage(QStringLiteral("Der Server konnte nicht erreicht werden: %1").arg(fehler->message()));
    else
        DialogService::instance().showMessage(
            QStringLiteral("Der Server hat die Anmeldung nicht prüfen können: %1").arg(fehler->message()));
}

void TWindowsForm::VergissSitzung(bool mitMandant)
{
    Tdm* d = dm();
    BeendeCloudThread();
    // What the session opened, locked or shows goes first, while the login state still names
    // its user; the records themselves stay stored and go up.
    if (d)
        d->BeendeSitzung();
    bAngemeldet = false;
    FSitzungsUserAufGeraet = false;
    FSyncTrotzOffenemEintrag = false;
    ZeigeSyncSymbol(false);
    if (d) {
        d->AnmeldungVergessen(mitMandant);
        d->InternalSchreibeBool(QStringLiteral("User_Anmeldung_OK"), false);
    }
    if (!mitMandant)
        return;
    // No person of a tenant can sign in on the lock screen now: the login form is in reach.
    Label_TopInfo->setText(QStringLiteral("Benutzerdaten bitte angeben..."));
    Layout_Terminal->hide();
    TerminalTimerSchalten(false);
    ZeigeBereich(3, true);
}

void TWindowsForm::NachSitzungsende()
{
    // Nothing the session opened stays open or shown: the pick list, the team drawers, the time
    // spinner and the date picker, the photos and the month calendar. The editors let go of their
    // records (an entry locked in one is unlocked) and show none; the overview waits for the next
    // session, and the idle timer that the session armed stops.
    if (SelectionOverlay* auswahl = Layout_Auswahl.made(); auswahl && auswahl->isVisible())
        Button_auswahlAbbruchClick();
    if (Drawer* drawer = MultiView_TeamAuswahl.made())
        drawer->hideMaster();
    if (Drawer* drawer = MultiView_TeamEinzelauswahl.made())
        drawer->hideMaster();
    if (Zeit_Panel->isVisible())
        ZeitAuswahl->Zeit_btn_AbbrechenClick();
    if (DateEdit* datum = DateEdit2.made())
        datum->hide();
    Button4Click();
    FrameTagInfo->SchliesseMonatskalender(false);
    ZeigeKeineEintraege();
    FrameTagInfo->setEnabled(false);
    TerminalTimerSchalten(false);
}

void TWindowsForm::BeendeSitzung(const QString& grund)
{
    VergissSitzung(true);
    DialogService::instance().showMessage(grund);
}

void TWindowsForm::VerarbeiteStartLink(const QString& link)
{
    Tdm* d = dm();
    if (!d)
        return;
    QString text = link;
    text.remove(QStringLiteral("moravel://"));
    const QString klar = d->CryptoEntschluessleStandart(text);
    if (klar.left(6) != StartLinkTag() || StartLinkTag().size() != 6)
        return;
    const QStringList teile = klar.split(QLatin1Char('|'));
    const int pin = alsZahl(GibLinkFeld(teile, 1));
    const QString firmaKennwort = GibLinkFeld(teile, 2);
    const QString userKurz = GibLinkFeld(teile, 3);
    const QString userKennwort = GibLinkFeld(teile, 4);
    const int c1 = alsZahl(GibLinkFeld(teile, 5));
    const int c2 = alsZahl(GibLinkFeld(teile, 6));
    const int c3 = alsZahl(GibLinkFeld(teile, 7));
    if (pin == 0 || firmaKennwort.isEmpty() || userKurz.isEmpty() || userKennwort.isEmpty())
        return;

    const bool gespeichert = d->LoginDatenGibMandantID(pin, userKurz) != 0
        && d->LoginDatenGibFirmaPW(pin, userKurz) == firmaKennwort && d->LoginDatenGibUserPW(pin, userKurz) == userKennwort;
    BeendeCloudThread();
    const auto zeigeInFeldern = [&] {
        Edit_FirmaPin->setText(QString::number(pin));
        Edit_FirmaKennwort->setText(firmaKennwort);
        Edit_userKurz->setText(userKurz);
        Edit_userKennwort->setText(userKennwort);
        ZeigeSchluessel(c1, c2, c3);
    };
    if (!gespeichert) {
        zeigeInFeldern();
        btn_EinloggenClick(false);
        return;
    }
    // The stored login counts as the login button's does: while the server answers it decides,
    // before anything of the link is stored; offline or with a failing server the device does.
    // As at each login, no session of the previous tenant stays open for it.
    TrenneRemoteDatenbank();
    const bool abgelehnt = d->ServerLehntLoginAb(pin, firmaKennwort, userKurz, userKennwort, c1, c2, c3);
    if (FSchliessenNachNetz)
        return;
    if (abgelehnt) {
        zeigeInFeldern();
        BeendeSitzung(QStringLiteral("Die eingegebenen Daten sind nicht korrekt!"));
        return;
    }
    const int mandant = d->LoginDatenGibMandantID(pin, userKurz);
    // A link of another tenant or user than the one logged in (or of anyone while nobody is)
    // ends the session going on before the link's login takes its place.
    if (!bAngemeldet || mandant != d->FMandantID || userKurz != d->AngemeldeterUserKurz)
        d->BeendeSitzung();
    d->LoginDatenSetCrypto(pin, QString::number(c1), QString::number(c2), QString::number(c3));
    d->InternalSchreibeTXT(QStringLiteral("Firma_PIN"), QString::number(pin));
    d->InternalSchreibeTXT(QStringLiteral("Firma_Kennwort"), firmaKennwort);
    d->InternalSchreibeTXT(QStringLiteral("User_Kurz"), userKurz);
    d->InternalSchreibeTXT(QStringLiteral("User_Kennwort"), userKennwort);
    d->InternalSchreibeINT(QStringLiteral("User_LPE_ID"), d->GibLPE_IDvonUser(mandant, userKurz, userKennwort));
    FLogin.firmaName = d->InternalLeseTXT(QStringLiteral("Firma_Name"), QString());
    FLogin.userName = d->InternalLeseTXT(QStringLiteral("User_Name"), QString());
    const bool gleicherMandant = mandant == d->InternalLeseINT(QStringLiteral("Mandant_ID"), 0);
    // Who was logged in, and whose records the editors show, before the link.
    const bool warAngemeldet = bAngemeldet;
    const QString userVorher = d->AngemeldeterUserKurz;
    const int personVorher = d->AktuelleLPE;
    // The settings now hold the link's login: one whose check fails leaves nobody logged in,
    // and no thread starts with it.
    bAngemeldet = LeseLoginDatenUndRechte();
    if (!bAngemeldet) {
        BeendeSitzung(QStringLiteral("Die eingegebenen Daten sind nicht korrekt!"));
    } else if (gleicherMandant) {
        // Another user or person than before, or nobody before: as at each login, the editors
        // keep nothing of the records shown before. The same user's session goes on as it was
        // (an entry reopened at the start stays open).
        if (!warAngemeldet || userVorher != d->AngemeldeterUserKurz || personVorher != d->AktuelleLPE)
            ZeigeNeueSitzung();
        StarteUpdatePruefung(false);
    } else {
        btn_EinloggenClick(false);
    }
}

void TWindowsForm::btn_TestdatenClick()
{
    if (!DialogService::instance().askYesNo(QStringLiteral("Testdaten Eintragen?")))
        return;
    Edit_FirmaPin->setText(testDatum("FirmaPin"));
    Edit_FirmaKennwort->setText(testDatum("FirmaKennwort"));
    Edit_userKurz->setText(testDatum("User"));
    Edit_userKennwort->setText(testDatum("UserKennwort"));
    for (QLineEdit* e : {Edit_Crypto1, Edit_Crypto2, Edit_Crypto3})
        e->setText(QStringLiteral("0"));
}

void TWindowsForm::Button_LoginAuswahlClick()
{
    OeffneAuswahl(awtLogIn, Qt::Alignment());
}

void TWindowsForm::Button_LoginDeleteClick()
{
    Tdm* d = dm();
    if (!d)
        return;
    const int pin = alsZahl(Edit_FirmaPin->text());
    // Nothing stored for these fields: no question about a deletion that would remove nothing.
    if (d->LoginDatenGibMandantID(pin, Edit_userKurz->text()) == 0) {
        DialogService::instance().showMessage(QStringLiteral("Für diese Firmen-PIN und diesen Benutzer ist kein Login gespeichert."));
        return;
    }
    if (!DialogService::instance().askYesNo(QStringLiteral("Sollen diese Logindaten aus der Mandantenauswahl gelöscht werden?")))
        return;
    d->LoginDatenLoeschen(pin, Edit_userKurz->text());
}

void TWindowsForm::Button_NeuLadenClick()
{
    Tdm* d = dm();
    if (!d)
        return;
    const int mandant = d->GetMandantIDvonPinUndKennwort(alsZahl(Edit_FirmaPin->text()), Edit_FirmaKennwort->text());
    // Without a login no synchronisation runs, and without a known firm there is nothing to
    // reload: the user learns so instead of being told that everything is reloaded.
    if (!bAngemeldet || mandant == 0) {
        DialogService::instance().showMessage(
            QStringLiteral("Bitte zuerst anmelden: Die Daten einer Firma werden erst nach der Anmeldung neu geladen."));
        return;
    }
    d->LastSyncDateSET(TDateTime::encode(2000, 1, 1), mandant);
    // An immediate synchronisation: the running thread sees the flag, the next one the setting.
    d->InternalSchreibeBool(QStringLiteral("StarteSyncSofort"), true);
    if (d->FDatenAusCloudThread)
        d->FDatenAusCloudThread->bStarteSyncSofort = true;
    DialogService::instance().showMessage(QStringLiteral("Es werden jetzt alle Daten neu geladen."));
}
