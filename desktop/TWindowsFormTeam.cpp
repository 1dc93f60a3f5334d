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
#include "uikit/FocusOrder.h"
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

// A drawer of the window with its title and its list of team rows over the panel.
struct TeamDrawer {
    Drawer* drawer;
    RowListView* liste;
};
TeamDrawer teamDrawer(QWidget* parent, Drawer::Edge edge, const char* name, const QString& titel, const char* listenName,
                      bool mitAuswahl)
{
    auto* drawer = named(new Drawer(parent, edge, 320), name);
    auto* titelLabel = new QLabel(titel, drawer);
    titelLabel->setAlignment(Qt::AlignCenter);
    drawer->panelLayout()->addWidget(titelLabel);
    auto* liste = teamListe(drawer, listenName, mitAuswahl);
    drawer->panelLayout()->addWidget(liste, 1);
    return {drawer, liste};
}

void meldeFehler(const QString& was, const std::exception& e)
{
    DialogService::instance().showMessage(was + QString::fromUtf8(e.what()));
}

} // namespace

void TWindowsForm::BaueTeamAuswahl()
{
    // No start shows the drawers: each is made when one of its parts is first reached.
    const auto teamDrawerMachen = [this] { BaueTeamDrawer(); };
    const auto einzelDrawerMachen = [this] { BaueEinzelDrawer(); };
    MultiView_TeamAuswahl.setMadeWith(teamDrawerMachen);
    ListView_TeamMitglieder.setMadeWith(teamDrawerMachen);
    Button_TeamAlleEntfernen.setMadeWith(teamDrawerMachen);
    MultiView_TeamEinzelauswahl.setMadeWith(einzelDrawerMachen);
    ListView_TeamPersonal.setMadeWith(einzelDrawerMachen);

    // The bars open their drawers; the team bar is enabled with the editor's fields (the editor
    // learns of it when it is made).
    Button_TeamAuswahl = named(new QPushButton(QStringLiteral("Team"), Layout_TeamZER), "Button_TeamAuswahl");
    if (auto* leiste = qobject_cast<QBoxLayout*>(Layout_TeamZER->layout()))
        leiste->addWidget(Button_TeamAuswahl);
    Button_TeamUebersichtFuer = named(new QPushButton(QStringLiteral("Anzeige für"), Layout_TeamUebersichtFuer),
                                          "Button_TeamUebersichtFuer");
    if (auto* leiste = qobject_cast<QBoxLayout*>(Layout_TeamUebersichtFuer->layout()))
        leiste->addWidget(Button_TeamUebersichtFuer);

    connect(Button_TeamAuswahl, &QPushButton::clicked, this, [this] { MultiView_TeamAuswahl->toggle(); });
    connect(Button_TeamUebersichtFuer, &QPushButton::clicked, this, [this] { MultiView_TeamEinzelauswahl->toggle(); });
}

void TWindowsForm::BaueTeamDrawer()
{
    if (MultiView_TeamAuswahl.made())
        return;
    const auto [drawer, liste] = teamDrawer(centralWidget(), Drawer::Edge::Right, "MultiView_TeamAuswahl", QStringLiteral("Team"),
                                            "ListView_TeamMitglieder", true);
    MultiView_TeamAuswahl.setMade(drawer);
    ListView_TeamMitglieder.setMade(liste);
    auto* knoepfe = new QHBoxLayout();
    auto* alleEntfernen = named(new QPushButton(QStringLiteral("Alle entfernen"), drawer), "Button_TeamAlleEntfernen");
    Button_TeamAlleEntfernen.setMade(alleEntfernen);
    auto* fertig = named(new QPushButton(QStringLiteral("Fertig"), drawer), "Button_TeamAuswahlFertig");
    knoepfe->addWidget(alleEntfernen);
    knoepfe->addStretch(1);
    knoepfe->addWidget(fertig);
    drawer->panelLayout()->addLayout(knoepfe);
    drawer->setEnabled(FTeamAuswahlFrei);
    // In the focus order where it was made with the window: after the pick list, before the
    // show-for drawer.
    FocusOrder::placeBefore(drawer, {MultiView_TeamEinzelauswahl.made(), Button_TeamAuswahl});

    connect(drawer, &Drawer::startShowing, this, handlerSlot(this, &TWindowsForm::MultiView_TeamAuswahlStartShowing));
    connect(drawer, &Drawer::startHiding, this, handlerSlot(this, &TWindowsForm::MultiView_TeamAuswahlStartHiding));
    connect(liste, &RowListView::itemClicked, this, handlerSlot(this, &TWindowsForm::ListView_TeamMitgliederItemClick));
    connect(liste, &RowListView::updateObjects, this, &TWindowsForm::ListView_TeamMitgliederUpdateObjects);
    connect(alleEntfernen, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button_TeamAlleEntfernenClick));
    connect(fertig, &QPushButton::clicked, drawer, &Drawer::hideMaster);
}

void TWindowsForm::BaueEinzelDrawer()
{
    if (MultiView_TeamEinzelauswahl.made())
        return;
    const auto [drawer, liste] = teamDrawer(centralWidget(), Drawer::Edge::Left, "MultiView_TeamEinzelauswahl",
                                            QStringLiteral("Anzeige für"), "ListView_TeamPersonal", false);
    MultiView_TeamEinzelauswahl.setMade(drawer);
    ListView_TeamPersonal.setMade(liste);
    drawer->setEnabled(FTeamEinzelauswahlFrei);
    FocusOrder::placeBefore(drawer, {Button_TeamAuswahl});

    connect(drawer, &Drawer::startShowing, this, handlerSlot(this, &TWindowsForm::MultiView_TeamEinzelauswahlStartShowing));
    connect(liste, &RowListView::itemClicked, this, handlerSlot(this, &TWindowsForm::ListView_TeamPersonalItemClick));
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
    FTeamEinzelauswahlFrei = team;
    if (Drawer* einzel = MultiView_TeamEinzelauswahl.made())
        einzel->setEnabled(team);
    const bool teamZER = team && !d->FBER_TeamLight;
    Layout_TeamZER->setVisible(teamZER);
    FTeamAuswahlFrei = teamZER;
    if (Drawer* drawer = MultiView_TeamAuswahl.made())
        drawer->setEnabled(teamZER);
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
