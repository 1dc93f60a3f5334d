#pragma once
// The team planner's operations on the local planning tables: the planned jobs of a date range as
// planner items, the teams as positions, storing moved, resized and new jobs, deletions, the jobs
// left open in the past and the teams this device shows. The module keeps no state of its own;
// every operation takes its own query object from the business module.
#include "TPlannerModel.h"
#include "store/TListViewData.h"
#include "store/PlanningTypes.h"

#include "platform/core/DateTime.h"

#include <QString>
#include <memory>

class Tdm;
class DbQuery;

class TdmPlanner {
public:
    explicit TdmPlanner(Tdm& dm);
    ~TdmPlanner();
    TdmPlanner(const TdmPlanner&) = delete;
    TdmPlanner& operator=(const TdmPlanner&) = delete;
    // The program's one planner module (made by the main routine), nullptr before and after.
    static TdmPlanner* instance();

    // The jobs of [von, bis] (by day) as the planner's items, replacing the items it had.
    // LPE_ID > 0 shows only jobs of teams of which that person is a member; a non-empty filter
    // only jobs of the filter's teams.
    void LadeDaten(TDateTime von, TDateTime bis, TPlannerModel& planner, int LPE_ID, int Ber_Planung,
                   const QString& TeamGuidFilter, bool OhneTexte);
    // Stores the item's new times, marks the job for upload and releases it; with
    // AktualisiereTeam in a team mode also the team of the item's position. False when nothing
    // was written (not a job key, no job of the tenant).
    bool SpeichereNeueZeiten(TDateTime von, TDateTime bis, const TPlannerItem& AItem,
                             const TPlannerModel& planner, bool AktualisiereTeam);
    // The "ohne" position (when the filter allows it) and the teams, replacing the positions.
    void LadeResourcen(TPlannerModel& planner, const QString& TeamGuidFilter);
    // Marks the job deleted and for upload; the synchronisation removes it.
    bool LoescheEintrag(const QString& guid);
    // Removes a job that was created in the planner and discarded before it was ever stored
    // (still locked and unmarked, so the server has never seen it).
    bool VerwerfeNeuenEintrag(const QString& guid);

    int VergangenheitOffeneTermineAnzahl(TDateTime jetzt, int LPE_ID);
    TDateTime VergangenheitOffeneTermineDatum(TDateTime jetzt, int LPE_ID);

    // Team administration: planning level 3 only.
    bool TeamLoeschen(const QString& guid);
    bool TeamLoeschePersonal(const QString& guidTeam, int LPEID);
    // Whether the tenant has the team (a row that the list shows may have gone meanwhile).
    bool TeamVorhanden(const QString& guid);

    // A new locked job "NEU" of [von, bis]: its GUID, empty when the insert failed (the database
    // error is caught here and noted as its reason, FailureNote).
    QString Planung_NeuerEintrag(TDateTime von, TDateTime bis, const QString& userKurz);
    // The team of which the person is a member, OhneTeamGUID when none.
    QString PlanungGibTeamGUID(int LPE_ID);

    // The team filter of the active teams and the number of team columns.
    QString AktiveTeamsGibTeamAnzeige(int& AnzTeams);
    void AktiveTeamsLoeschen();
    void AktiveTeamsFuelleListView(TListViewData& LV);
    bool AktiveTeamsIstTeamAktiv(const QString& TeamGuid);
    bool AktiveTeamsToogleTeam(const QString& TeamGuid, bool Aktiv);
    bool IstTeamEingeschraenkt(int UserID);

private:
    struct ItemTextTeile {
        QString Betreff;
        QString Objekt;
        QString Text;
    };
    static ItemTextTeile GibItemTextTeile(const DbQuery& q);
    static QString GibPlanungItemText(const ItemTextTeile& teile);
    static QString GibPlanungItemHint(const ItemTextTeile& teile);
    // One statement on the tenant's job with that key; false when it is no key or no such job.
    bool SchreibeEintrag(const QString& guid, const QString& sql);
    // The open jobs that began before the day of jetzt, opened.
    std::unique_ptr<DbQuery> OffeneVergangeneTermine(const QString& spalten, TDateTime jetzt, int LPE_ID, const QString& schluss);

    Tdm& m_dm;
};
