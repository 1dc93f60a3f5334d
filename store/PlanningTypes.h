#pragma once
// Values that the planning operations of the business module and the planner share.
#include <QString>
#include <QStringList>

// The team of a job that has none: key of the "ohne" position, allowed in the active teams and
// in team filters. No row of Planung_Team carries it.
inline const QString OhneTeamGUID = QStringLiteral("{1AB3147F-3B77-4F39-8497-6B7869FF2D05}");

// Why a planning store found nothing to write: noted for the window that says it (FailureNote).
inline const QString PlanungEintragFehltText = QStringLiteral("Der Eintrag ist nicht mehr vorhanden.");
inline const QString PlanungTeamFehltText = QStringLiteral("Das Team ist nicht mehr vorhanden.");

// The kind of an editable value of the planner's detail list (stored as a row's Tag).
enum TTextEditTyp {
    tetText,
    tetMemo,
    tetDatum,
    tetInteger,
    tetFloat,
    tetObjekt,
    tetKostenArt,
    tetTeam,
    tetTelefon
};

namespace PlanningTeamFilter {
// The GUIDs of a team filter ("'{...}','{...}'"), upper case, without quotes; empty filter, empty
// list. Each one is bound as a value, never placed into SQL text.
QStringList guids(const QString& filter);
bool contains(const QString& filter, const QString& guid);
// The filter text for a list of GUIDs.
QString fromGuids(const QStringList& guids);
}
