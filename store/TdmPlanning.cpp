/*
 * Writes and reads planning jobs and planning teams, each query limited to the current tenant by
 * Mandant_ID. Job changes go through one helper: it checks the GUID text, runs an update made of a
 * fixed SET clause plus the audit columns, binds the caller's values and leaves a note when no job
 * matched. The team administration methods check the planning level first, and wherever a team is
 * named they check that it still exists. Writing methods catch DbError and answer false or an
 * empty string; methods without a try let database errors reach the caller.
 */
#include "Tdm.h"
#include "FailureText.h"

#include "Clock.h"
#include "DbError.h"
#include "FailureNote.h"
#include "Guid.h"
#include "PlanningTypes.h"

#include <QStringList>
#include <functional>
#include <QVariant>

namespace {

// The job columns that callers may name; nothing else reaches the SQL text.
const QStringList& planungEditierbareSpalten()
{
    // Matched case-insensitively by Planung_AenderungenSpeichern; adding a name here makes that
    // column writable by any caller.
    static const QStringList names = {QStringLiteral("MPL_Betreff"), QStringLiteral("MPL_Text")};
    return names;
}

bool istGuid(const QString& guid) { return Guid::isGuidText(guid); }

// The tenant id is written into the SQL text as a number, not bound as a parameter.
QString mandantText(const Tdm& dm) { return QString::number(dm.FMandantID); }

// The audit columns of a job change: now and the user's plain short name.
void setzeAenderung(const Tdm& dm, DbQuery& q)
{
    q.paramByName(QStringLiteral("MPL_MUTDAT")).setAsDateTime(Clock::now());
    q.paramByName(QStringLiteral("MPL_MUTUSER")).setAsString(dm.AngemeldeterUserKurz);
}

// One update of the job of the tenant; a failing statement leaves the row as it was.
bool speichereFeld(Tdm& dm, const QString& GUID, const QString& setzeSql, const std::function<void(DbQuery&)>& binde)
{
    // A malformed GUID is rejected before any query runs.
    if (!istGuid(GUID))
        return false;
    try {
        auto q = dm.GetQueryInstance();
        // setzeSql must be a SET list ending in AenderungSql, whose two parameters setzeAenderung
        // binds.
        q->setSql(QStringLiteral(" update Planung set ") + setzeSql
                  + QStringLiteral(" where MPL_GUID = :MPL_GUID and Mandant_ID = ") + mandantText(dm));
        // The caller's values are bound first, then the audit and GUID parameters.
        binde(*q);
        setzeAenderung(dm, *q);
        q->paramByName(QStringLiteral("MPL_GUID")).setAsGuid(GUID);
        // No changed row means no job with this GUID in this tenant: a note is left for the window
        // and the answer is false. Only DbError is caught; other exceptions reach the caller.
        if (q->execSql() > 0)
            return true;
        FailureNote::note(PlanungEintragFehltText);
        return false;
    } catch (const DbError&) {
        FailureText::logCaught(QStringLiteral("speichereFeld: fehlgeschlagen, es gilt false"));
        return false;
    }
}

// No try here: a database error passes to the caller.
bool teamExistiert(Tdm& dm, const QString& TeamGUID)
{
    auto q = dm.GetQueryInstance();
    q->setSql(QStringLiteral(" select 1 from Planung_Team where MTM_GUID = :Team and Mandant_ID = ") + mandantText(dm));
    q->paramByName(QStringLiteral("Team")).setAsGuid(TeamGUID);
    q->open();
    return !q->eof();
}

// Appended to every SET clause, so each job change also writes the change time and user.
const QString AenderungSql = QStringLiteral(", MPL_MUTDAT = :MPL_MUTDAT, MPL_MUTUSER = :MPL_MUTUSER ");

} // namespace

bool Tdm::Planung_AenderungenSpeichern(const QString& Feld, const QVariant& Wert, TTextEditTyp typ, const QString& GUID)
{
    const QStringList& erlaubt = planungEditierbareSpalten();
    int spalte = -1;
    // Feld is trimmed and compared without regard to case, so " mpl_text " finds MPL_Text; a name
    // not in the list returns false before any SQL is built.
    for (int i = 0; i < erlaubt.size(); ++i)
        if (erlaubt.at(i).compare(Feld.trimmed(), Qt::CaseInsensitive) == 0)
            spalte = i;
    // A null or invalid value is never written, so this method cannot clear a column.
    if (spalte < 0 || !Wert.isValid() || Wert.isNull())
        return false;
    DbParam wert;
    bool ok = true;
    switch (typ) {
    case tetText:
    case tetMemo:
        wert.setAsString(Wert.toString());
        break;
    case tetDatum:
        // Dates and date-times go through QDateTime; any other variant is read as a day count with
        // the fraction as the time of day.
        if (Wert.typeId() == QMetaType::QDateTime || Wert.typeId() == QMetaType::QDate) {
            const QDateTime dt = Wert.toDateTime();
            ok = dt.isValid();
            wert.setAsDateTime(TDateTime::fromQDateTime(dt));
        } else {
            // A variant that does not convert to a number sets ok to false, and the method returns
            // false.
            wert.setAsDateTime(TDateTime(Wert.toDouble(&ok)));
        }
        break;
    case tetInteger:
        wert.setAsInteger(Wert.toLongLong(&ok));
        break;
    case tetFloat:
        wert.setAsFloat(Wert.toDouble(&ok));
        break;
    default:
        // No value for this kind.
        ok = false;
        break;
    }
    if (!ok)
        return false;
    // The column name is one of the fixed list, written as the list spells it.
    return speichereFeld(*this, GUID, erlaubt.at(spalte) + QStringLiteral(" = :Wert") + AenderungSql,
                         [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")) = wert; });
}

bool Tdm::Planung_SpeichernErledigt(const QString& GUID, bool istErledigt)
{
    // Owner = 1 is written together with the done flag;
    // Planung_TeamUndPersonalZumHochladenMarkieren writes the same value on team rows.
    return speichereFeld(*this, GUID, QStringLiteral(" MPL_Erledigt = :Erledigt, Owner = 1") + AenderungSql,
                                 [&](DbQuery& q) {
                                     q.paramByName(QStringLiteral("Erledigt")).setAsInteger(istErledigt ? 1 : 0);
                                 });
}

bool Tdm::Planung_SpeichernKostenart(const QString& GUID, const QString& KA)
{
    return speichereFeld(*this, GUID, QStringLiteral(" MPL_KA = :KA") + AenderungSql,
                                 [&](DbQuery& q) {
                                     q.paramByName(QStringLiteral("KA")).setAsString(KA);
                                 });
}

bool Tdm::Planung_SpeichernOrderNr(const QString& MontageGUID, int OrderNr)
{
    // Any number is written as given, 0 and negative values included.
    return speichereFeld(*this, MontageGUID, QStringLiteral(" MPL_OrderNr = :OrderNr") + AenderungSql,
                                 [&](DbQuery& q) {
                                     q.paramByName(QStringLiteral("OrderNr")).setAsInteger(OrderNr);
                                 });
}

bool Tdm::Planung_SpeichernTeam(const QString& MontageGUID, const QString& TeamGUID)
{
    if (!istGuid(TeamGUID))
        return false;
    // A team that was deleted meanwhile is not given to the job.
    if (Guid::normalize(TeamGUID) != OhneTeamGUID && !teamExistiert(*this, TeamGUID)) {
        FailureNote::note(PlanungTeamFehltText);
        return false;
    }
    return speichereFeld(*this, MontageGUID, QStringLiteral(" MPL_MTM_GUID = :Team") + AenderungSql,
                                 [&](DbQuery& q) {
                                     q.paramByName(QStringLiteral("Team")).setAsGuid(TeamGUID);
                                 });
}

bool Tdm::Planung_SpeichernObjekt(const QString& GUID, const QString& Art, int ID)
{
    // One kind of object a job can point to, picked by the first letter of Art.
    struct ObjektArt {
        QChar zeichen;
        const char* idSpalte;
        const char* textSpalte;
        const char* leseSql; // the display text's three parts, read with :ID and the tenant
    };
    // 'I' has no columns, so choosing it clears all four id and text pairs.
    static const ObjektArt arten[] = {
        {QLatin1Char('A'), "MPL_ADR_ID", "ObjektAdresse",
         " select cast(ADR_Nr as text), ' - ', adr_sortierung from A_Adressen where ADR_ID = :ID and Mandant_ID = "},
        {QLatin1Char('B'), "MPL_RKA_ID_A", "ObjektAuftrag",
         " select RKA_ExtAufNr, ' - ', RKA_Bezeichnung from R_Kauftrag where RKA_ID = :ID and Mandant_ID = "},
        {QLatin1Char('W'), "MPL_RKA_ID_W", "ObjektWerkAuftrag",
         " select RKA_ExtAufNr, ' - ', RKA_Bezeichnung from R_KWerkAuftrag where RKA_ID = :ID and Mandant_ID = "},
        {QLatin1Char('P'), "MPL_PRO", "ObjektProjekt",
         " select Pro_NR, ' - ', PRO_Bezeichnung from P_Projekt where PRO_ID = :ID and Mandant_ID = "},
        {QLatin1Char('I'), nullptr, nullptr, nullptr},
    };
    if (Art.isEmpty() || !istGuid(GUID))
        return false;
    const ObjektArt* art = nullptr;
    // Only the first character of Art is compared, so "Adresse" and "A" both pick the address; the
    // letters are distinct, so at most one kind matches.
    for (const ObjektArt& a : arten)
        if (a.zeichen == Art.front())
            art = &a;
    if (!art)
        return false;

    try {
        QString anzeige;
        if (art->leseSql) {
            auto q = GetQueryInstance();
            q->setSql(QLatin1String(art->leseSql) + mandantText(*this));
            q->paramByName(QStringLiteral("ID")).setAsInteger(ID);
            q->open();
            // No such object, or a part of its text missing: the job keeps its object.
            for (int i = 0; i < 3; ++i) {
                if (q->eof() || q->field(i).isNull()) {
                    FailureNote::note(QStringLiteral("Der gewählte Eintrag ist nicht mehr vorhanden!"));
                    return false;
                }
                anzeige += q->field(i).asString();
            }
        }
        QStringList setze;
        // Every kind with columns is written: the chosen one gets :ID and :Anzeige, the others 0
        // and an empty text, so after this method the job points to at most one object.
        for (const ObjektArt& a : arten) {
            if (!a.idSpalte)
                continue;
            const bool gewaehlt = &a == art;
            setze << QLatin1String(a.idSpalte) + (gewaehlt ? QStringLiteral(" = :ID") : QStringLiteral(" = 0"));
            setze << QLatin1String(a.textSpalte) + (gewaehlt ? QStringLiteral(" = :Anzeige") : QStringLiteral(" = ''"));
        }
        return speichereFeld(*this, GUID, setze.join(QStringLiteral(", ")) + AenderungSql, [&](DbQuery& q) {
            // The SQL for 'I' contains neither :ID nor :Anzeige, so nothing is bound for it.
            if (art->idSpalte) {
                q.paramByName(QStringLiteral("ID")).setAsInteger(ID);
                q.paramByName(QStringLiteral("Anzeige")).setAsString(anzeige);
            }
        });
    } catch (const DbError&) {
        FailureText::logCaught(QStringLiteral("Tdm::Planung_SpeichernObjekt: fehlgeschlagen, es gilt false"));
        return false;
    }
}

QString Tdm::Planung_TeamNeu(const QString& UserKurz)
{
    // The GUID is made before the permission check; without permission it is dropped and an empty
    // string is returned.
    const QString guid = Guid::newGuidText();
    if (!Planung_DarfTeamsVerwalten())
        return QString();
    try {
        auto q = GetQueryInstance();
        // The creation and change columns get the same time and the same user.
        q->setSql(QStringLiteral(
            " insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_ERFDAT, MTM_MUTDAT, MTM_ERFUSER, MTM_MUTUSER) "
            " values (:Mandant_ID, :MTM_GUID, :Jetzt, :Jetzt, :UserKurz, :UserKurz) "));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FMandantID);
        q->paramByName(QStringLiteral("MTM_GUID")).setAsGuid(guid);
        q->paramByName(QStringLiteral("Jetzt")).setAsDateTime(Clock::now());
        q->paramByName(QStringLiteral("UserKurz")).setAsString(UserKurz);
        q->execSql();
    } catch (const DbError&) {
        FailureText::logCaught(QStringLiteral("Tdm::Planung_TeamNeu: fehlgeschlagen, es gilt QString()"));
        // No team: the window says why.
        return QString();
    }
    // Returned only when the insert did not throw.
    return guid;
}

bool Tdm::Planung_TeamLeaderEintragen(const QString& TeamGUID, int LPE_ID, const QString& UserKurz)
{
    if (!istGuid(TeamGUID) || !Planung_DarfTeamsVerwalten())
        return false;
    // Checked after the GUID text and the permission; a missing team leaves a note.
    if (!teamExistiert(*this, TeamGUID)) {
        FailureNote::note(PlanungTeamFehltText);
        return false;
    }
    bool eingetragen = false;
    try {
        // One leader per team. The person may already be a member: then that row becomes the
        // leader row, instead of an insert that fails on the key after the old leader is gone.
        auto q = GetQueryInstance();
        // Removes any other person's leader row; the person's own row, whether leader or not,
        // stays for the upsert below.
        q->setSql(QStringLiteral(
                      " delete from Planung_TeamPersonal where MTP_GUID_Team = :Team and MTP_Leader = 1 "
                      "   and MTP_LPE_ID <> :LPE_ID and Mandant_ID = ")
                  + mandantText(*this));
        q->paramByName(QStringLiteral("Team")).setAsGuid(TeamGUID);
        q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
        q->execSql();
        // Upsert on the member key: a new row is inserted as leader, while an existing one becomes
        // the leader row with new change columns and keeps its creation columns.
        q->setSql(QStringLiteral(
            " insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, Owner, "
            "   MTP_ERFDAT, MTP_MUTDAT, MTP_ERFUSER, MTP_MUTUSER) "
            " values (:Mandant_ID, :Team, :LPE_ID, 1, 0, :Jetzt, :Jetzt, :UserKurz, :UserKurz) "
            " on conflict (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID) do update set "
            "   MTP_Leader = 1, MTP_MUTDAT = excluded.MTP_MUTDAT, MTP_MUTUSER = excluded.MTP_MUTUSER "));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FMandantID);
        q->paramByName(QStringLiteral("Jetzt")).setAsDateTime(Clock::now());
        q->paramByName(QStringLiteral("UserKurz")).setAsString(UserKurz);
        // Counts as entered when the statement changed at least one row.
        eingetragen = q->execSql() > 0;
    } catch (const DbError&) {
        FailureText::logCaught(QStringLiteral("Tdm::Planung_TeamLeaderEintragen: fehlgeschlagen, es gilt false"));
        // No leader: the team keeps its name.
        return false;
    }
    try {
        // A team is named after its leader.
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(" update Planung_Team set MTM_Bezeichnung = :Name where MTM_GUID = :Team and Mandant_ID = ")
                  + mandantText(*this));
        // Planung_GibPersonalSuchBez gives "Team" when the person is not found, so the team is
        // then named "Team".
        q->paramByName(QStringLiteral("Name")).setAsString(Planung_GibPersonalSuchBez(LPE_ID));
        q->paramByName(QStringLiteral("Team")).setAsGuid(TeamGUID);
        q->execSql();
    } catch (const DbError&) {
        FailureText::logCaught(QStringLiteral("Tdm::Planung_TeamLeaderEintragen: fehlgeschlagen, es gilt false"));
        // The leader is in, the team keeps its former name: false, so the window says why.
        return false;
    }
    // True only when the upsert changed a row and the renaming did not throw.
    return eingetragen;
}

bool Tdm::Planung_TeamFarbeSpeichern(const QString& TeamGUID, std::uint32_t Farbe)
{
    if (!istGuid(TeamGUID) || !Planung_DarfTeamsVerwalten())
        return false;
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(" update Planung_Team set MTM_Farbe = :Farbe where MTM_GUID = :Team and Mandant_ID = ")
                  + mandantText(*this));
        // Stored as a large integer so every 32-bit colour fits without turning negative; 0 is
        // read back as no colour.
        q->paramByName(QStringLiteral("Farbe")).setAsLargeInt(Farbe);
        q->paramByName(QStringLiteral("Team")).setAsGuid(TeamGUID);
        // No changed row means the team is gone: a note is left and the answer is false.
        if (q->execSql() > 0)
            return true;
        FailureNote::note(PlanungTeamFehltText);
        return false;
    } catch (const DbError&) {
        FailureText::logCaught(QStringLiteral("Tdm::Planung_TeamFarbeSpeichern: fehlgeschlagen, es gilt false"));
        return false;
    }
}

void Tdm::Planung_TeamUndPersonalZumHochladenMarkieren()
{
    // Sets Owner = 1 on every team row and team member row of the tenant; without the permission
    // nothing happens, and database errors reach the caller.
    if (!Planung_DarfTeamsVerwalten())
        return;
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral(" update Planung_Team set Owner = 1 where Mandant_ID = ") + mandantText(*this));
    q->execSql();
    q->setSql(QStringLiteral(" update Planung_TeamPersonal set Owner = 1 where Mandant_ID = ") + mandantText(*this));
    q->execSql();
}

void Tdm::Planung_FuelleListViewTeams(TListViewData& TeamLV)
{
    // The rows are rebuilt from scratch, sorted by team name.
    TeamLV.Rows.clear();
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral(" select MTM_GUID, MTM_Bezeichnung, MTM_Farbe from Planung_Team where Mandant_ID = ")
              + mandantText(*this) + QStringLiteral(" order by MTM_Bezeichnung "));
    for (q->open(); !q->eof(); q->next()) {
        TListViewRow row;
        row.Height = 60;
        TListViewObject& text = row.object(QStringLiteral("TeamText"));
        text.Text = q->field(1).asString();
        text.Visible = true;
        row.object(QStringLiteral("guid")).Text = q->field(0).asGuid();
        const std::uint32_t farbe = static_cast<std::uint32_t>(q->field(2).asLargeInt());
        // Colour 0 means no box. Any other colour fills the right half less 35 px, inset 5 px top
        // and bottom; for example, width 400 gives QRect(200, 5, 165, 50).
        if (farbe != 0) {
            TListViewObject& bild = row.object(QStringLiteral("BackGround"));
            const int halb = TeamLV.Width / 2;
            bild.Rect = QRect(halb, 5, halb - 35, row.Height - 10);
            bild.Visible = true;
            bild.HasBitmap = true;
            bild.BitmapColor = farbe;
        }
        TeamLV.Rows.push_back(std::move(row));
    }
}

// One permission row for the user is enough to restrict them; with none they see every team.
bool Tdm::Planung_IstTeamEingeschraenkt(int UserID)
{
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral(" select 1 from Planung_TeamErlaubnis where PTE_UserID = :UserID and Mandant_ID = ")
              + mandantText(*this) + QStringLiteral(" limit 1 "));
    q->paramByName(QStringLiteral("UserID")).setAsInteger(UserID);
    q->open();
    return !q->eof();
}

int Tdm::Planung_GibAnzahlTeams()
{
    auto q = GetQueryInstance();
    // A restricted user counts only the teams named in their permission rows, joined within the
    // tenant.
    if (Planung_IstTeamEingeschraenkt(AngemeldeterUserID)) {
        q->setSql(QStringLiteral(" select count(*) from Planung_Team t "
                                 " join Planung_TeamErlaubnis e on e.PTE_TeamGuid = t.MTM_GUID and e.Mandant_ID = t.Mandant_ID "
                                 " where e.PTE_UserID = :UserID and t.Mandant_ID = ")
                  + mandantText(*this));
        q->paramByName(QStringLiteral("UserID")).setAsInteger(AngemeldeterUserID);
    } else {
        q->setSql(QStringLiteral(" select count(*) from Planung_Team where Mandant_ID = ") + mandantText(*this));
    }
    q->open();
    return q->eof() ? 0 : q->field(0).asInteger();
}

std::uint32_t Tdm::Planung_TeamGibFarbe(const QString& TeamGUID)
{
    if (!istGuid(TeamGUID))
        return 0;
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral(" select MTM_Farbe from Planung_Team where MTM_GUID = :Team and Mandant_ID = ") + mandantText(*this));
    q->paramByName(QStringLiteral("Team")).setAsGuid(TeamGUID);
    q->open();
    // 0 for a malformed GUID, an unknown team or a team without a colour.
    return q->eof() ? 0 : static_cast<std::uint32_t>(q->field(0).asLargeInt());
}

int Tdm::Planung_TeamGibLeaderLPE(const QString& TeamGUID)
{
    if (!istGuid(TeamGUID))
        return 0;
    auto q = GetQueryInstance();
    // 0 when the GUID is malformed or the team has no leader row; with several leader rows, the
    // first one the query yields is returned.
    q->setSql(QStringLiteral(" select MTP_LPE_ID from Planung_TeamPersonal where MTP_GUID_Team = :Team and MTP_Leader = 1 and Mandant_ID = ")
              + mandantText(*this));
    q->paramByName(QStringLiteral("Team")).setAsGuid(TeamGUID);
    q->open();
    return q->eof() ? 0 : q->field(0).asInteger();
}

QString Tdm::Planung_GibPersonalSuchBez(int LPE_ID)
{
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral(" select LPE_SuchBez from A_Personal where LPE_ID = :LPE_ID and Mandant_ID = ") + mandantText(*this));
    q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
    q->open();
    // Falls back to "Team" when no person row exists.
    return q->eof() ? QStringLiteral("Team") : q->field(0).asString();
}

QString Tdm::Planung_GibObjektAlsText(const DbQuery& q, bool fuerBearbeitung)
{
    // Later checks win: works order beats order, order beats project, project beats address, and
    // "Intern" remains when no id is above 0. Only address and project get a prefix, and
    // fuerBearbeitung drops it.
    QString text = QStringLiteral("Intern");
    if (q.fieldByName(QStringLiteral("MPL_ADR_ID")).asInteger() > 0) {
        const QString o = q.fieldByName(QStringLiteral("ObjektAdresse")).asString();
        text = fuerBearbeitung ? o : QStringLiteral("Adr. ") + o;
    }
    if (q.fieldByName(QStringLiteral("MPL_PRO")).asInteger() > 0) {
        const QString o = q.fieldByName(QStringLiteral("ObjektProjekt")).asString();
        text = fuerBearbeitung ? o : QStringLiteral("P. ") + o;
    }
    if (q.fieldByName(QStringLiteral("MPL_RKA_ID_A")).asInteger() > 0)
        text = q.fieldByName(QStringLiteral("ObjektAuftrag")).asString();
    if (q.fieldByName(QStringLiteral("MPL_RKA_ID_W")).asInteger() > 0)
        text = q.fieldByName(QStringLiteral("ObjektWerkAuftrag")).asString();
    return text;
}

void Tdm::Planung_GibObjektAdressen(const DbQuery& q, int& RAdr, int& LAdr)
{
    // Both addresses start at 0; an MPL_ADR_ID above 0 becomes the first one.
    RAdr = 0;
    LAdr = 0;
    const int adr = q.fieldByName(QStringLiteral("MPL_ADR_ID")).asInteger();
    if (adr > 0)
        RAdr = adr;
    struct Quelle {
        const char* spalte;
        const char* sql; // billing address, service address of the object row
    };
    // Checked in this order, and each row found overwrites both addresses, so a works order wins
    // over an order and an order over a project; a missing row leaves the earlier values.
    static const Quelle quellen[] = {
        {"MPL_PRO", " select PRO_ADRRechnung, PRO_ADR1 from P_Projekt where PRO_ID = :ID and Mandant_ID = "},
        {"MPL_RKA_ID_A", " select RKA_RechnungOrig, RKA_ADR_ID from R_KAuftrag where RKA_ID = :ID and Mandant_ID = "},
        {"MPL_RKA_ID_W", " select RKA_RechnungOrig, RKA_ADR_ID from R_KWerkAuftrag where RKA_ID = :ID and Mandant_ID = "},
    };
    for (const Quelle& quelle : quellen) {
        const int id = q.fieldByName(QLatin1String(quelle.spalte)).asInteger();
        if (id <= 0)
            continue;
        auto r = GetQueryInstance();
        r->setSql(QLatin1String(quelle.sql) + mandantText(*this));
        r->paramByName(QStringLiteral("ID")).setAsInteger(id);
        r->open();
        if (!r->eof()) {
            RAdr = r->field(0).asInteger();
            LAdr = r->field(1).asInteger();
        }
    }
}

bool Tdm::Planung_DarfTeamsVerwalten()
{
    // Team administration belongs to planning level 3; checked here too, so no caller can reach
    // the team tables below it.
    return GibBerechtigungInteger(QStringLiteral("BER_Planung"), AngemeldeteLPE) >= 3;
}
