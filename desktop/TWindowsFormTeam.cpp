// The main window's team selection: the team member drawer on the right, opened from the team
// bar, chooses the active team a leader records for; the show-for drawer on the left, opened from
// the show-for bar, chooses the person whose day is shown and recorded.

#include "TWindowsForm.h"
#include "FailureText.h"
#include "uikit/HandlerGuard.h"

#include "DialogService.h"
#include "Drawer.h"
#include "ListViewRows.h"
#include "RowListView.h"
#include "TZerEditor.h"
#include "Tdm.h"
#include "uikit/WidgetNames.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace {

const QString kTeamText = QStringLiteral("TeamText");
const QString kTeamLPEID = QStringLiteral("TeamLPEID");
const QString kTeamAccessory = QStringLiteral("TeamAccessory");

QVector<RowPart> teamAussehen(bool mitAuswahl)
{
    RowPart text = RowPart::makeText(kTeamText);
    text.fontSize = 15;
    text.height = 0;
    QVector<RowPart> teile{text, RowPart::makeText(kTeamLPEID, false)};
    if (mitAuswahl) {
        RowPart haken = RowPart::makeAccessory(kTeamAccessory, 30);
        haken.checkMark = true;
        haken.visible = false;
        teile << haken;
    }
    return teile;
}

RowListView* teamListe(QWidget* parent, const char* name, bool mitAuswahl)
{
    auto* liste = named(new RowListView(parent), name);
    liste->setAppearance(teamAussehen(mitAuswahl));
    liste->setItemHeight(50);
    return liste;
}

void meldeFehler(const QString& was, const std::exception& e)
{
    DialogService::instance().showMessage(was + QString::fromUtf8(e.what()));
}

} // namespace

void TWindowsForm::BaueTeamAuswahl()
{
    QWidget* central = centralWidget();

    MultiView_TeamAuswahl = named(new Drawer(central, Drawer::Edge::Right, 320), "MultiView_TeamAuswahl");
    QVBoxLayout* team = MultiView_TeamAuswahl->panelLayout();
    auto* teamTitel = new QLabel(QStringLiteral("Team"), MultiView_TeamAuswahl);
    teamTitel->setAlignment(Qt::AlignCenter);
    team->addWidget(teamTitel);
    ListView_TeamMitglieder = teamListe(MultiView_TeamAuswahl, "ListView_TeamMitglieder", true);
    team->addWidget(ListView_TeamMitglieder, 1);
    auto* knoepfe = new QHBoxLayout();
    Button_TeamAlleEntfernen = named(new QPushButton(QStringLiteral("Alle entfernen"), MultiView_TeamAuswahl), "Button_TeamAlleEntfernen");
    auto* fertig = named(new QPushButton(QStringLiteral("Fertig"), MultiView_TeamAuswahl), "Button_TeamAuswahlFertig");
    knoepfe->addWidget(Button_TeamAlleEntfernen);
    knoepfe->addStretch(1);
    knoepfe->addWidget(fertig);
    team->addLayout(knoepfe);
    MultiView_TeamAuswahl->setEnabled(false);

    MultiView_TeamEinzelauswahl = named(new Drawer(central, Drawer::Edge::Left, 320), "MultiView_TeamEinzelauswahl");
    QVBoxLayout* einzel = MultiView_TeamEinzelauswahl->panelLayout();
    auto* einzelTitel = new QLabel(QStringLiteral("Anzeige für"), MultiView_TeamEinzelauswahl);
    einzelTitel->setAlignment(Qt::AlignCenter);
    einzel->addWidget(einzelTitel);
    ListView_TeamPersonal = teamListe(MultiView_TeamEinzelauswahl, "ListView_TeamPersonal", false);
    einzel->addWidget(ListView_TeamPersonal, 1);
    MultiView_TeamEinzelauswahl->setEnabled(false);

    // The bars open their drawers; the team bar is enabled with the editor's fields (the editor
    // learns of it when it is made).
    Button_TeamAuswahl = named(new QPushButton(QStringLiteral("Team"), Layout_TeamZER), "Button_TeamAuswahl");
    if (auto* leiste = qobject_cast<QBoxLayout*>(Layout_TeamZER->layout()))
        leiste->addWidget(Button_TeamAuswahl);
    Button_TeamUebersichtFuer = named(new QPushButton(QStringLiteral("Anzeige für"), Layout_TeamUebersichtFuer),
                                          "Button_TeamUebersichtFuer");
    if (auto* leiste = qobject_cast<QBoxLayout*>(Layout_TeamUebersichtFuer->layout()))
        leiste->addWidget(Button_TeamUebersichtFuer);

    connect(Button_TeamAuswahl, &QPushButton::clicked, MultiView_TeamAuswahl, &Drawer::toggle);
    connect(Button_TeamUebersichtFuer, &QPushButton::clicked, MultiView_TeamEinzelauswahl, &Drawer::toggle);
    connect(MultiView_TeamAuswahl, &Drawer::startShowing, this, handlerSlot(this, &TWindowsForm::MultiView_TeamAuswahlStartShowing));
    connect(MultiView_TeamAuswahl, &Drawer::startHiding, this, handlerSlot(this, &TWindowsForm::MultiView_TeamAuswahlStartHiding));
    connect(ListView_TeamMitglieder, &RowListView::itemClicked, this, handlerSlot(this, &TWindowsForm::ListView_TeamMitgliederItemClick));
    connect(ListView_TeamMitglieder, &RowListView::updateObjects, this, &TWindowsForm::ListView_TeamMitgliederUpdateObjects);
    connect(Button_TeamAlleEntfernen, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button_TeamAlleEntfernenClick));
    connect(fertig, &QPushButton::clicked, MultiView_TeamAuswahl, &Drawer::hideMaster);
    connect(MultiView_TeamEinzelauswahl, &Drawer::startShowing, this, handlerSlot(this, &TWindowsForm::MultiView_TeamEinzelauswahlStartShowing));
    connect(ListView_TeamPersonal, &RowListView::itemClicked, this, handlerSlot(this, &TWindowsForm::ListView_TeamPersonalItemClick));
}

QString TWindowsForm::TeamMitgliederText()
{
    Tdm* d = dm();
    if (!d)
        return QString();
    try {
        return d->TeamGibTeamMitgliederAlsString();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Team: Mitglieder des aktiven Teams nicht gelesen, keine angezeigt"));
        return QString();
    }
}

void TWindowsForm::ZeigeTeamLeisten()
{
    Tdm* d = dm();
    if (!d)
        return;
    const bool team = d->FBER_Teamerfassung;
    Layout_TeamUebersichtFuer->setVisible(team);
    MultiView_TeamEinzelauswahl->setEnabled(team);
    const bool teamZER = team && !d->FBER_TeamLight;
    Layout_TeamZER->setVisible(teamZER);
    MultiView_TeamAuswahl->setEnabled(teamZER);
    Button_TeamUebersichtFuer->setText(QStringLiteral("Anzeige für: ") + d->AktuelleLPEName);
}

void TWindowsForm::FuelleTeamListe(RowListView& liste, bool mitAuswahl)
{
    Tdm* d = dm();
    if (!d)
        return;
    TListViewData daten;
    daten.Width = liste.viewport()->width();
    try {
        if (mitAuswahl)
            d->TeamFuelleListView(daten);
        else
            d->TeamFuelleListViewEinzel(daten);
    } catch (const std::exception& e) {
        // The rows read before the failure stay in the list.
        meldeFehler(QStringLiteral("Die Auswahl konnte nicht gelesen werden: "), e);
    }
    UebertrageListViewDaten(daten, liste);
}

// ---- team member drawer ----

void TWindowsForm::HalteAngemeldetenImTeam()
{
    // The leader records too: the logged-in person is always one of the team, shown ticked.
    Tdm* d = dm();
    if (!d || d->AngemeldeteLPE <= 0)
        return;
    try {
        auto q = d->GetQueryInstance();
        q->setSql(QStringLiteral("SELECT 1 FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = :Mandant AND MVA_LPE_ID = :LPE"));
        q->paramByName(QStringLiteral("Mandant")).setAsInteger(d->FMandantID);
        q->paramByName(QStringLiteral("LPE")).setAsInteger(d->AngemeldeteLPE);
        q->open();
        if (q->eof())
            d->TeamToggleTeamInListView(d->AngemeldeteLPE, true);
    } catch (const std::exception& e) {
        meldeFehler(QStringLiteral("Das Team konnte nicht geändert werden: "), e);
    }
}

void TWindowsForm::MultiView_TeamAuswahlStartShowing()
{
    MultiView_TeamAuswahl->setEnabled(true);
    HalteAngemeldetenImTeam();
    FuelleTeamListe(*ListView_TeamMitglieder, true);
}

void TWindowsForm::ListView_TeamMitgliederItemClick(int row)
{
    Tdm* d = dm();
    if (!d || row < 0 || row >= ListView_TeamMitglieder->count())
        return;
    RowItem& item = ListView_TeamMitglieder->item(row);
    bool ok = false;
    const int person = item.partText(kTeamLPEID).toInt(&ok);
    if (!ok || person == d->AngemeldeteLPE)
        return; // the logged-in person stays in the team
    const bool aktiv = !item.checked;
    try {
        d->TeamToggleTeamInListView(person, aktiv);
    } catch (const std::exception& e) {
        // The mark stays as the file has it.
        meldeFehler(QStringLiteral("Das Team konnte nicht geändert werden: "), e);
        return;
    }
    item.checked = aktiv;
    ListView_TeamMitgliederUpdateObjects(row);
}

void TWindowsForm::ListView_TeamMitgliederUpdateObjects(int row)
{
    if (row < 0 || row >= ListView_TeamMitglieder->count())
        return;
    RowItem& item = ListView_TeamMitglieder->item(row);
    if (RowPart* haken = item.part(kTeamAccessory))
        haken->visible = item.checked;
    ListView_TeamMitglieder->refreshItem(row);
}

void TWindowsForm::Button_TeamAlleEntfernenClick()
{
    Tdm* d = dm();
    if (!d)
        return;
    try {
        d->TeamLoescheAktiveTeamLPEs();
    } catch (const std::exception& e) {
        meldeFehler(QStringLiteral("Das Team konnte nicht geändert werden: "), e);
    }
    HalteAngemeldetenImTeam();
    FuelleTeamListe(*ListView_TeamMitglieder, true);
}

void TWindowsForm::MultiView_TeamAuswahlStartHiding()
{
    Tdm* d = dm();
    if (!d)
        return;
    try {
        d->TeamLoescheUngueltigeAktiveTeamLPE();
    } catch (const std::exception& e) {
        meldeFehler(QStringLiteral("Das Team konnte nicht geprüft werden: "), e);
    }
    HalteAngemeldetenImTeam();
    Label_TeamMitglieder->setText(TeamMitgliederText());
    // A finished entry whose group no longer matches the team can be saved for the new team.
    if (ZerEditor.made() && Button_Fertig->text().toUpper() == QLatin1String("NEU") && ZerEditor->FEditZER_MobileID != 0) {
        try {
            if (d->TeamTeamZERistAbweichendAktiveTeamLPEs(ZerEditor->Eintrag()))
                Button_Fertig->setText(QStringLiteral("Speichern"));
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Team: Abweichung vom aktiven Team nicht geprüft, die Beschriftung bleibt"));
            // Without the comparison the caption stays as it was.
        }
    }
}

// ---- show-for drawer ----

void TWindowsForm::MultiView_TeamEinzelauswahlStartShowing()
{
    MultiView_TeamEinzelauswahl->setEnabled(true);
    FuelleTeamListe(*ListView_TeamPersonal, false);
}

void TWindowsForm::ListView_TeamPersonalItemClick(int row)
{
    Tdm* d = dm();
    if (!d || row < 0 || row >= ListView_TeamPersonal->count())
        return;
    const RowItem item = ListView_TeamPersonal->item(row);
    bool ok = false;
    const int person = item.partText(kTeamLPEID).toInt(&ok);
    if (!ok)
        return;
    MultiView_TeamEinzelauswahl->hideMaster();
    // The editors let go of the records of the person shown until now before another person's
    // day is shown: an entry locked in one is unlocked as the editor lets go of one.
    const bool bearbeitet = BearbeitetEintrag();
    ZeigeKeineEintraege();
    d->AktuelleLPE = person;
    d->AktuelleLPEName = item.partText(kTeamText);
    d->SchreibeUsernamePersonalInLabel(Label_Personal);
    Button_TeamUebersichtFuer->setText(QStringLiteral("Anzeige für: ") + d->AktuelleLPEName);
    d->GibBerechtigungenObjektTypen();
    MitternachtsStempelung();
    ZeigeTagesUebersicht(true, true);
    // The edit ended with it: the synchronisation stopped for it checks again.
    if (bearbeitet)
        StarteUpdatePruefung(false);
}
