// The team administration of the planner window (planning level 3): new teams, the leader who
// gives a team its name, the team colour, deleting a team with its members. Leaving it marks
// every team and member for upload, so the next synchronisation sends the device's whole list.

#include "TFormPlanner.h"

#include "GuardedSlot.h"
#include "TdmPlanner.h"
#include "ListViewRows.h"

#include "store/StoreOutcome.h"
#include "store/Tdm.h"
#include "platform/core/DialogService.h"
#include "platform/core/Guid.h"
#include "uikit/ColorBox.h"
#include "uikit/ColorPanel.h"
#include "uikit/Drawer.h"
#include "uikit/RowListView.h"
#include "uikit/WidgetNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

void TFormPlanner::baueTeamVerwaltung()
{
    Layout_Team = named(new QWidget(this), "Layout_Team");
    Layout_Team->setAutoFillBackground(true);
    auto* v = new QVBoxLayout(Layout_Team);
    auto* bar = new QHBoxLayout();
    TeamLabeloben = named(new QLabel(QStringLiteral("Team-Einstellungen"), Layout_Team), "TeamLabeloben");
    TeamLabeloben->setAlignment(Qt::AlignCenter);
    TeamBtnSchliessen = named(new QPushButton(QStringLiteral("Zurück"), Layout_Team), "TeamBtnSchliessen");
    bar->addWidget(TeamBtnSchliessen);
    bar->addWidget(TeamLabeloben, 1);
    v->addLayout(bar);
    auto* h = new QHBoxLayout();
    auto* links = new QVBoxLayout();
    TeamListview = named(new RowListView(Layout_Team), "TeamListview");
    RowPart text = RowPart::makeText(QStringLiteral("TeamText"));
    text.offset = QPointF(5, 17);
    TeamListview->setAppearance({RowPart::makeImage(QStringLiteral("BackGround"), 0, false), text,
                                 RowPart::makeText(QStringLiteral("guid"), false)});
    TeamListview->setItemHeight(60);
    TeamButtonNeu = named(new QPushButton(QStringLiteral("Neuer Eintrag"), Layout_Team), "TeamButtonNeu");
    links->addWidget(TeamListview, 1);
    links->addWidget(TeamButtonNeu);
    h->addLayout(links, 1);
    auto* rechts = new QVBoxLayout();
    rechts->addWidget(new QLabel(QStringLiteral("Team - Leader:"), Layout_Team));
    auto* leader = new QHBoxLayout();
    TeamLabelLeader = named(new QLabel(QStringLiteral("Team - Leader bitte auswählen"), Layout_Team), "TeamLabelLeader");
    TeamButton_LeaderAuswahl = named(new QPushButton(QStringLiteral("..."), Layout_Team), "TeamButton_LeaderAuswahl");
    leader->addWidget(TeamLabelLeader, 1);
    leader->addWidget(TeamButton_LeaderAuswahl);
    rechts->addLayout(leader);
    TeamColorBox = named(new ColorBox(Layout_Team), "TeamColorBox");
    TeamColorBox->setMinimumHeight(40);
    rechts->addWidget(TeamColorBox);
    TeamColorPanel = named(new ColorPanel(Layout_Team), "TeamColorPanel");
    TeamColorPanel->setColorBox(TeamColorBox);
    TeamColorPanel->setMinimumHeight(200);
    TeamColorPanel->hide();
    rechts->addWidget(TeamColorPanel);
    Button_TeamLoeschen = named(new QPushButton(QStringLiteral("Löschen"), Layout_Team), "Button_TeamLoeschen");
    rechts->addWidget(Button_TeamLoeschen);
    rechts->addStretch(1);
    h->addLayout(rechts, 1);
    v->addLayout(h, 1);
    Layout_Team->hide();

    connect(TeamBtnSchliessen, &QPushButton::clicked, this, guardedSlot(this, &TFormPlanner::TeamBtnSchliessenClick));
    connect(TeamListview, &RowListView::itemClicked, this, guardedSlot(this, &TFormPlanner::TeamListviewItemClick));
    connect(TeamListview, &RowListView::updateObjects, this, guardedSlot([this](int row) {
        if (row == 0 && Layout_Team->isVisible())
            fuelleTeamListe();
    }));
    connect(TeamButtonNeu, &QPushButton::clicked, this, guardedSlot(this, &TFormPlanner::TeamButtonNeuClick));
    connect(TeamButton_LeaderAuswahl, &QPushButton::clicked, this, guardedSlot(this, &TFormPlanner::TeamButton_LeaderAuswahlClick));
    connect(TeamColorBox, &ColorBox::clicked, this, guardedSlot(this, &TFormPlanner::TeamColorBoxClick));
    connect(Button_TeamLoeschen, &QPushButton::clicked, this, guardedSlot(this, &TFormPlanner::Button_TeamLoeschenClick));
}

void TFormPlanner::fuelleTeamListe()
{
    TListViewData daten;
    daten.Width = TeamListview->viewport()->width();
    dm().Planung_FuelleListViewTeams(daten);
    UebertrageListViewDaten(daten, *TeamListview);
}

void TFormPlanner::PlanungBtnTeamVerwaltungClick()
{
    // Team administration is planning level 3, whatever enabled the button.
    if (FBerPlanung != 3)
        return;
    MultiView1->hideMaster();
    Layout_Team->show();
    platziereUeberlagerungen();
    Layout_Team->raise();
    fuelleTeamListe();
    KeinTeamGewaehlt();
}

void TFormPlanner::KeinTeamGewaehlt()
{
    FTeamAktuelleGUID.clear();
    TeamButton_LeaderAuswahl->setEnabled(false);
    TeamColorBox->setEnabled(false);
    Button_TeamLoeschen->setEnabled(false);
    TeamColorPanel->hide();
    TeamLabelLeader->setText(QStringLiteral("Team - Leader bitte auswählen"));
}

void TFormPlanner::TeamListviewItemClick(int row)
{
    if (FBerPlanung != 3 || row < 0 || row >= TeamListview->count())
        return;
    const QString guid = TeamListview->item(row).partText(QStringLiteral("guid"));
    if (guid.length() <= 10 || !Guid::isGuidText(Guid::normalize(guid)))
        return;
    // Only a team that is still there is chosen. A row whose team a synchronisation removed
    // meanwhile chooses nothing, so no button acts on the team chosen before; the list shows the
    // teams that are there.
    if (!planer().TeamVorhanden(Guid::normalize(guid))) {
        KeinTeamGewaehlt();
        fuelleTeamListe();
        return;
    }
    FTeamAktuelleGUID = Guid::normalize(guid);
    const std::uint32_t farbe = dm().Planung_TeamGibFarbe(FTeamAktuelleGUID);
    {
        // Showing the stored colour is not a pick.
        const QSignalBlocker still(TeamColorBox);
        TeamColorBox->setColor(farbe != 0 ? QColor::fromRgba(farbe) : QColor(Qt::white));
    }
    TeamLabelLeader->setText(dm().Planung_GibPersonalSuchBez(dm().Planung_TeamGibLeaderLPE(FTeamAktuelleGUID)));
    TeamColorPanel->hide();
    TeamButton_LeaderAuswahl->setEnabled(true);
    Button_TeamLoeschen->setEnabled(true);
    TeamColorBox->setEnabled(true);
}

void TFormPlanner::TeamButtonNeuClick()
{
    if (FBerPlanung != 3)
        return;
    if (Gelungen(QStringLiteral("Das Team konnte nicht angelegt werden"),
                 [&] { return !dm().Planung_TeamNeu(dm().InternalLeseTXT(QStringLiteral("User_Kurz"), QString())).isEmpty(); }))
        fuelleTeamListe();
}

void TFormPlanner::TeamButton_LeaderAuswahlClick()
{
    if (FBerPlanung != 3 || FTeamAktuelleGUID.isEmpty())
        return;
    ZeigeAuswahl(awtPersonal);
}

void TFormPlanner::TeamColorBoxClick()
{
    if (FBerPlanung != 3 || FTeamAktuelleGUID.isEmpty())
        return;
    if (TeamColorPanel->isVisible()) {
        TeamColorPanel->hide();
        // One that is not stored is said, and nothing else is read: the file may be held.
        if (Gelungen(TeamNichtGespeichert(), [&] { return dm().Planung_TeamFarbeSpeichern(FTeamAktuelleGUID, TeamColorBox->color().rgba()); }))
            fuelleTeamListe();
    } else {
        TeamColorPanel->setColor(TeamColorBox->color());
        TeamColorPanel->show();
    }
}

void TFormPlanner::Button_TeamLoeschenClick()
{
    if (FBerPlanung != 3 || FTeamAktuelleGUID.isEmpty())
        return;
    if (!DialogService::instance().askYesNo(QStringLiteral("Soll das ausgewählte Team wirklich gelöscht werden?")))
        return;
    // One that is not deleted is said, and nothing else is read: the file may be held.
    if (!Gelungen(QStringLiteral("Das Team konnte nicht gelöscht werden"), [&] { return planer().TeamLoeschen(FTeamAktuelleGUID); }))
        return;
    // The team is gone: nothing is chosen any more.
    KeinTeamGewaehlt();
    fuelleTeamListe();
}

void TFormPlanner::TeamBtnSchliessenClick()
{
    if (FBerPlanung == 3)
        dm().Planung_TeamUndPersonalZumHochladenMarkieren();
    Layout_Team->hide();
    AktualisierePlanner();
}
