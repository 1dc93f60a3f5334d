/*
 * Loads planner jobs and team columns from the Planung tables into a TPlannerModel, and writes the
 * planner's changes back; every statement is limited to the data module's tenant number.
 * LadeResourcen fills the positions. LadeDaten then maps each job's team to a position index
 * through them, and SpeichereNeueZeiten maps that index back to a team key, so the positions must
 * be loaded before either. A new job starts as a locked row from Planung_NeuerEintrag, which
 * VerwerfeNeuenEintrag can delete until SpeichereNeueZeiten or LoescheEintrag sets its owner flag.
 * The per-tenant choice of active teams feeds both the team filter text and the list of teams to
 * tick.
 */
#include "TdmPlanner.h"
#include "FailureText.h"

#include "store/Savepoint.h"
#include "store/Tdm.h"

#include "platform/core/Clock.h"
#include "platform/core/FailureNote.h"
#include "platform/core/Guid.h"
#include "platform/db/DbError.h"
#include "platform/db/DbQuery.h"

#include <QHash>

namespace {

// The job columns the planner shows; the loader reads them by index.
enum ItemSpalte {
    // Each value is the index of its column in LadeDaten's select list, so both must keep the same
    // order; spAnzahl is the number of columns, not a column.
    spGuid,
    spVon,
    spBis,
    spBetreff,
    spText,
    spAdresse,
    spAuftrag,
    spWerkAuftrag,
    spProjekt,
    spErledigt,
    spTeamGuid,
    spBackcolor,
    spTeamFarbe,
    spAnzahl
};

// Joins and conditions that the loader and the count of open past jobs share. A job of a team
// with several members is one row: the person filter asks for membership instead of joining
// every member row.
const QString JobJoins = QStringLiteral(
    " from Planung p "
    " left outer join Planung_Team t on t.MTM_GUID = p.MPL_MTM_GUID and t.Mandant_ID = p.Mandant_ID ");

// Adds a condition on the team alias t from JobJoins, so it only works after those joins. Jobs
// without a team never match, because t is null for them.
QString personFilter(int LPE_ID)
{
    // No person filter for zero or below; the caller must bind :LPE_ID exactly when LPE_ID is
    // above zero, or the statement has an unbound or unused parameter.
    if (LPE_ID <= 0)
        return QString();
    return QStringLiteral(
        " and exists (select 1 from Planung_TeamPersonal tp "
        "             where tp.MTP_GUID_Team = t.MTM_GUID and tp.Mandant_ID = t.Mandant_ID "
        "               and tp.MTP_LPE_ID = :LPE_ID) ");
}

// " in (:TG0, :TG1, ...)" for the filter's GUIDs, bound one parameter each.
QString guidListParams(const QStringList& guids, const QString& prefix)
{
    // For two GUIDs and prefix "TG" the result is " in (:TG0,:TG1) ". An empty list would give "
    // in () ", so callers only append it when the filter is not empty.
    QStringList names;
    names.reserve(guids.size());
    for (int i = 0; i < guids.size(); ++i)
        names.append(QLatin1Char(':') + prefix + QString::number(i));
    return QStringLiteral(" in (") + names.join(QLatin1Char(',')) + QStringLiteral(") ");
}

// Builds the same names as guidListParams, without the colon, so both calls need the same prefix.
// An empty list binds nothing.
void bindGuidList(DbQuery& q, const QStringList& guids, const QString& prefix)
{
    for (int i = 0; i < guids.size(); ++i)
        q.paramByName(prefix + QString::number(i)).setAsString(guids.at(i));
}

// A colour number as the tenant's other software stores it; nullopt when the text holds none.
std::optional<std::uint32_t> backcolorZahl(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    qint64 v = 0;
    // "$FF" and "0xff" are both read as hexadecimal 255; text without either prefix is read as
    // decimal.
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // Values from INT32_MIN up to UINT32_MAX are accepted, so a negative number keeps its 32 low
    // bits: -1 becomes 0xFFFFFFFF.
    if (!ok || v < INT32_MIN || v > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

} // namespace

namespace {
// The TdmPlanner built last; instance() returns it and may return nullptr.
TdmPlanner* gInstance = nullptr;
}

TdmPlanner::TdmPlanner(Tdm& dm) : m_dm(dm)
{
    gInstance = this;
}

TdmPlanner::~TdmPlanner()
{
    // Only the registered object clears the pointer, so destroying an older one leaves a newer
    // registration in place.
    if (gInstance == this)
        gInstance = nullptr;
}

TdmPlanner* TdmPlanner::instance()
{
    return gInstance;
}

// Reads columns by ItemSpalte index, so q must come from LadeDaten's select. Only Betreff is
// trimmed; Objekt and Text keep their spaces.
TdmPlanner::ItemTextTeile TdmPlanner::GibItemTextTeile(const DbQuery& q)
{
    ItemTextTeile t;
    t.Betreff = q.field(spBetreff).asString().trimmed();
    // The last non-empty object text wins.
    for (int s : {spAdresse, spAuftrag, spWerkAuftrag, spProjekt}) {
        const QString o = q.field(s).asString();
        // A column of blanks counts as empty, so with address "A" and project "  " the object
        // stays "A".
        if (!o.trimmed().isEmpty())
            t.Objekt = o;
    }
    t.Text = q.field(spText).asString();
    return t;
}

QString TdmPlanner::GibPlanungItemText(const ItemTextTeile& teile)
{
    // The texts come from the server and the users: escaped, so they cannot change the markup.
    QString text;
    // With Betreff "X", no object and Text "a<b", the result is "<b>X</b><br>a&lt;b".
    if (!teile.Betreff.isEmpty())
        text = QStringLiteral("<b>") + teile.Betreff.toHtmlEscaped() + QStringLiteral("</b>");
    for (const QString* teil : {&teile.Objekt, &teile.Text}) {
        if (teil->isEmpty())
            continue;
        // No break before the first part, so a job without subject starts with its object or text.
        if (text.isEmpty())
            text = teil->toHtmlEscaped();
        else
            text += QStringLiteral("<br>") + teil->toHtmlEscaped();
    }
    return text;
}

// With the same parts as the item text this gives "X\na<b": the parts are not escaped, because a
// hint is plain text.
QString TdmPlanner::GibPlanungItemHint(const ItemTextTeile& teile)
{
    // The item text as plain text: no bold, a line feed for each break.
    QString hint = teile.Betreff;
    for (const QString* teil : {&teile.Objekt, &teile.Text}) {
        if (teil->isEmpty())
            continue;
        if (hint.isEmpty())
            hint = *teil;
        else
            hint += QLatin1Char('\n') + *teil;
    }
    return hint;
}

void TdmPlanner::LadeDaten(TDateTime von, TDateTime bis, TPlannerModel& planner, int LPE_ID, int Ber_Planung,
                           const QString& TeamGuidFilter, bool OhneTexte)
{
    // The filter text is split into GUIDs; an empty list means that teams do not limit the jobs.
    const QStringList filter = PlanningTeamFilter::guids(TeamGuidFilter);
    auto q = m_dm.GetQueryInstance();
    // A job is loaded when its span overlaps von to bis. Jobs are sorted by team name, with jobs
    // without team last under 'ZZZ', then by order number.
    q->setSql(QStringLiteral(
                  " select p.MPL_GUID, p.MPL_von, p.MPL_bis, p.MPL_Betreff, p.MPL_Text, "
                  "        p.ObjektAdresse, p.ObjektAuftrag, p.ObjektWerkAuftrag, p.ObjektProjekt, "
                  "        p.MPL_Erledigt, p.MPL_MTM_GUID, p.MPL_TER_Backcolor, "
                  "        coalesce(t.MTM_Farbe, 0) as MTM_Farbe ")
              + JobJoins
              + QStringLiteral(
                  " where p.MPL_von <= :Datum2 and p.MPL_bis >= :Datum1 and p.MPL_Datum is not null "
                  "   and p.geloescht = 0 and p.Mandant_ID = ")
              + QString::number(m_dm.FMandantID) + personFilter(LPE_ID)
              + (filter.isEmpty() ? QString() : QStringLiteral(" and p.MPL_MTM_GUID ") + guidListParams(filter, QStringLiteral("TG")))
              + QStringLiteral(" order by coalesce(t.MTM_Bezeichnung, 'ZZZ'), p.MPL_OrderNr "));
    // Both limits are bound as dates, not as date and time.
    q->paramByName(QStringLiteral("Datum1")).setAsDate(von);
    q->paramByName(QStringLiteral("Datum2")).setAsDate(bis);
    if (LPE_ID > 0)
        q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
    bindGuidList(*q, filter, QStringLiteral("TG"));
    q->open();

    // Items are replaced, not merged.
    planner.Items.clear();
    // Only planning rights 2 and 3 let the user resize, move or delete the items.
    const bool bearbeitbar = Ber_Planung == 2 || Ber_Planung == 3;
    const bool mitPosition = plannerModeZeigtTeams(planner.Mode);
    const bool mitHint = planner.Mode == TPlannerMode::pmDayPeriod || planner.Mode == TPlannerMode::pmHalfDayPeriod;
    // Keys are normalized on both sides, so a team key matches its position whatever its letter
    // case or form.
    QHash<QString, int> positionVonTeam; // the last position of a key wins
    if (mitPosition)
        for (int i = 0; i < static_cast<int>(planner.Positions.size()); ++i)
            positionVonTeam.insert(Guid::normalize(planner.Positions[static_cast<size_t>(i)].DBKey), i);

    for (; !q->eof(); q->next()) {
        TPlannerItem item;
        item.Sizeable = item.Movable = item.Deletable = bearbeitbar;
        item.StartTime = q->field(spVon).asDateTime();
        item.EndTime = q->field(spBis).asDateTime();
        item.ShowTitle = false;
        const ItemTextTeile teile = GibItemTextTeile(*q);
        // OhneTexte leaves title and text empty but still reads the parts, which the hint may
        // need.
        if (!OhneTexte) {
            // The title takes the subject as stored, untrimmed, while the text uses the trimmed
            // subject.
            item.Title = q->field(spBetreff).asString();
            item.Text = GibPlanungItemText(teile);
        }
        item.DBKey = q->field(spGuid).asGuid();
        item.Tag = q->field(spErledigt).asInteger();
        if (mitPosition) {
            // A job without a team, or with a team that has no column, falls to position 0;
            // LadeResourcen puts the column without team there when it adds that column.
            item.Resource = 0;
            const QString team = q->field(spTeamGuid).asString();
            if (!team.isEmpty())
                item.Resource = positionVonTeam.value(Guid::normalize(team), 0);
            // The hint is filled only in the two period modes; in the other team mode and in modes
            // without teams it stays empty.
            if (mitHint)
                item.Hint = OhneTexte ? QString() : GibPlanungItemHint(teile);
        }
        // Colour order: a non-zero colour number of the job, converted to ARGB by the data module;
        // otherwise the team colour, which the select turns to 0 for jobs without team and which
        // is used as stored; otherwise the default item colour.
        const std::optional<std::uint32_t> backcolor = backcolorZahl(q->field(spBackcolor).asString());
        const std::uint32_t teamFarbe = static_cast<std::uint32_t>(q->field(spTeamFarbe).asLargeInt());
        if (backcolor && *backcolor != 0)
            item.Color = m_dm.ColorToAlphaColor_Aus_ostrada(*backcolor);
        else if (teamFarbe != 0)
            item.Color = teamFarbe;
        else
            item.Color = planner.DefaultItemColor;
        // The font colour comes from the chosen background, so title and text stay readable on it.
        item.FontColor = m_dm.KontrastFarbe(item.Color);
        item.TitleFontColor = item.FontColor;
        planner.Items.push_back(std::move(item));
    }
}

bool TdmPlanner::SpeichereNeueZeiten(TDateTime von, TDateTime bis, const TPlannerItem& AItem,
                                     const TPlannerModel& planner, bool AktualisiereTeam)
{
    // Only the first Guid::TextLength characters of the key are the job's GUID; any text after
    // them is ignored.
    if (!Guid::isGuidText(AItem.DBKey.left(Guid::TextLength)))
        return false;
    // The team only changes when asked for and when the mode lays items out in team columns.
    const bool mitTeam = AktualisiereTeam && plannerModeZeigtTeams(planner.Mode);
    QString team = OhneTeamGUID;
    // A position index outside the list saves the job as without team.
    if (mitTeam && AItem.Resource >= 0 && AItem.Resource < static_cast<int>(planner.Positions.size()))
        team = Guid::normalize(planner.Positions[static_cast<size_t>(AItem.Resource)].DBKey);

    auto q = m_dm.GetQueryInstance();
    // Owner = 1 and gesperrt = 0 turn a new job from Planung_NeuerEintrag into a kept one, so
    // VerwerfeNeuenEintrag no longer matches it. MPL_Datum takes the date of the new start.
    q->setSql(QStringLiteral(
                  " update Planung set MPL_von = :MPL_von, MPL_bis = :MPL_bis, MPL_Datum = :MPL_Datum, "
                  "   Owner = 1, gesperrt = 0, ")
              + (mitTeam ? QStringLiteral(" MPL_MTM_GUID = :MPL_MTM_GUID, ") : QString())
              + QStringLiteral("   MPL_MUTDAT = :MPL_MUTDAT, MPL_MUTUSER = :MPL_MUTUSER "
                               " where MPL_GUID = :MPL_GUID and Mandant_ID = ")
              + QString::number(m_dm.FMandantID));
    q->paramByName(QStringLiteral("MPL_von")).setAsDateTime(von);
    q->paramByName(QStringLiteral("MPL_bis")).setAsDateTime(bis);
    q->paramByName(QStringLiteral("MPL_Datum")).setAsDate(von);
    if (mitTeam)
        q->paramByName(QStringLiteral("MPL_MTM_GUID")).setAsGuid(team);
    q->paramByName(QStringLiteral("MPL_MUTDAT")).setAsDateTime(Clock::now());
    q->paramByName(QStringLiteral("MPL_MUTUSER")).setAsString(m_dm.InternalLeseTXT(QStringLiteral("User_Kurz"), QString()));
    q->paramByName(QStringLiteral("MPL_GUID")).setAsGuid(AItem.DBKey.left(Guid::TextLength));
    // No changed row means the job is not there for this tenant; the failure is noted for the
    // window and false is returned.
    if (q->execSql() > 0)
        return true;
    FailureNote::note(PlanungEintragFehltText);
    return false;
}

void TdmPlanner::LadeResourcen(TPlannerModel& planner, const QString& TeamGuidFilter)
{
    const QStringList filter = PlanningTeamFilter::guids(TeamGuidFilter);
    planner.Positions.clear();
    // The column without team comes first when no filter is set or the filter names it.
    if (filter.isEmpty() || filter.contains(OhneTeamGUID))
        planner.Positions.push_back({OhneTeamGUID, QStringLiteral("ohne")});

    auto q = m_dm.GetQueryInstance();
    // Teams follow by name, limited to the filter's GUIDs when a filter is set.
    q->setSql(QStringLiteral(" select MTM_GUID, MTM_Bezeichnung from Planung_Team where Mandant_ID = ")
              + QString::number(m_dm.FMandantID)
              + (filter.isEmpty() ? QString() : QStringLiteral(" and MTM_GUID ") + guidListParams(filter, QStringLiteral("TG")))
              + QStringLiteral(" order by MTM_Bezeichnung "));
    bindGuidList(*q, filter, QStringLiteral("TG"));
    for (q->open(); !q->eof(); q->next())
        planner.Positions.push_back({q->field(0).asGuid(), q->field(1).asString()});
}

// sql must end in a where clause, since the key and tenant conditions are appended with " and ".
bool TdmPlanner::SchreibeEintrag(const QString& guid, const QString& sql)
{
    if (!Guid::isGuidText(guid))
        return false;
    // Only a job of the logged-in tenant: the key alone may exist for several tenants.
    auto q = m_dm.GetQueryInstance();
    q->setSql(sql + QStringLiteral(" and MPL_GUID = :MPL_GUID and Mandant_ID = ") + QString::number(m_dm.FMandantID));
    q->paramByName(QStringLiteral("MPL_GUID")).setAsGuid(guid);
    // False, with a failure note, when no row changed, whatever the reason.
    if (q->execSql() > 0)
        return true;
    FailureNote::note(PlanungEintragFehltText);
    return false;
}

bool TdmPlanner::LoescheEintrag(const QString& guid)
{
    // Marks the job deleted instead of removing it; the loader and the past-job count skip rows
    // with geloescht set. "where 1 = 1" gives SchreibeEintrag a where clause to extend.
    return SchreibeEintrag(guid, QStringLiteral(" update Planung set Owner = 1, geloescht = 1 where 1 = 1 "));
}

bool TdmPlanner::VerwerfeNeuenEintrag(const QString& guid)
{
    // Only a job still locked and without owner is removed, that is one never saved by
    // SpeichereNeueZeiten or marked by LoescheEintrag.
    return SchreibeEintrag(guid, QStringLiteral(" delete from Planung where gesperrt = 1 and Owner = 0 "));
}

// spalten and schluss are copied into the statement as they are; a job counts when it is not done,
// not deleted and starts before jetzt, which is bound as a date. The caller gets the query open
// and owns it.
std::unique_ptr<DbQuery> TdmPlanner::OffeneVergangeneTermine(const QString& spalten, TDateTime jetzt, int LPE_ID, const QString& schluss)
{
    auto q = m_dm.GetQueryInstance();
    q->setSql(QStringLiteral(" select ") + spalten + JobJoins
              + QStringLiteral(" where p.MPL_von < :Heute and p.MPL_Erledigt = 0 and p.geloescht = 0 and p.Mandant_ID = ")
              + QString::number(m_dm.FMandantID) + personFilter(LPE_ID) + schluss);
    q->paramByName(QStringLiteral("Heute")).setAsDate(jetzt);
    if (LPE_ID > 0)
        q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
    q->open();
    return q;
}

int TdmPlanner::VergangenheitOffeneTermineAnzahl(TDateTime jetzt, int LPE_ID)
{
    auto q = OffeneVergangeneTermine(QStringLiteral(" count(*) "), jetzt, LPE_ID, QString());
    // No row gives 0.
    return q->eof() ? 0 : q->field(0).asInteger();
}

TDateTime TdmPlanner::VergangenheitOffeneTermineDatum(TDateTime jetzt, int LPE_ID)
{
    // Takes the latest start of the open past jobs; TDateTime(0) when there is none.
    auto q = OffeneVergangeneTermine(QStringLiteral(" p.MPL_von "), jetzt, LPE_ID, QStringLiteral(" order by p.MPL_von desc limit 1 "));
    return q->eof() ? TDateTime(0) : q->field(0).asDateTime();
}

bool TdmPlanner::TeamVorhanden(const QString& guid)
{
    if (!Guid::isGuidText(guid))
        return false;
    auto q = m_dm.GetQueryInstance();
    q->setSql(QStringLiteral(" select 1 from Planung_Team where MTM_GUID = :MTM_GUID and Mandant_ID = ")
              + QString::number(m_dm.FMandantID));
    q->paramByName(QStringLiteral("MTM_GUID")).setAsGuid(guid);
    q->open();
    return !q->eof();
}

bool TdmPlanner::TeamLoeschen(const QString& guid)
{
    // Needs a GUID text and the right to manage teams.
    if (!Guid::isGuidText(guid) || !m_dm.Planung_DarfTeamsVerwalten())
        return false;
    // The team and its members go together or not at all (the failure is noted for the window).
    try {
        // The savepoint holds both deletes, so a failure while deleting members can undo the team
        // delete too.
        Savepoint sp(m_dm, "team_loeschen");
        auto q = m_dm.GetQueryInstance();
        q->setSql(QStringLiteral(" delete from Planung_Team where MTM_GUID = :MTM_GUID and Mandant_ID = ")
                  + QString::number(m_dm.FMandantID));
        q->paramByName(QStringLiteral("MTM_GUID")).setAsGuid(guid);
        const bool geloescht = q->execSql() > 0;
        // The team delete's query is released before the member delete gets its own.
        q.reset();
        const FailureWatch fehler;
        const bool mitglieder = TeamLoeschePersonal(guid, 0);
        // Any failure noted during the member delete rolls back both deletes.
        if (fehler.failed()) {
            sp.rollback();
            return false;
        }
        // False with a note when neither a team row nor a member row was found.
        if (!geloescht && !mitglieder)
            FailureNote::note(PlanungTeamFehltText);
        // True needs the savepoint released and at least one deleted row, so a team without
        // members or members of a missing team still count.
        return sp.release() && (geloescht || mitglieder);
    } catch (const DbError&) {
        FailureText::logCaught(QStringLiteral("TdmPlanner::TeamLoeschen: fehlgeschlagen, es gilt false"));
        return false;
    }
}

bool TdmPlanner::TeamLoeschePersonal(const QString& guidTeam, int LPEID)
{
    if (!Guid::isGuidText(guidTeam) || !m_dm.Planung_DarfTeamsVerwalten())
        return false;
    try {
        auto q = m_dm.GetQueryInstance();
        // LPEID 0 deletes every member row of the team with a person id other than 0; otherwise
        // only that person's row.
        q->setSql(QStringLiteral(" delete from Planung_TeamPersonal where MTP_GUID_Team = :MTP_GUID_Team ")
                  + (LPEID != 0 ? QStringLiteral(" and MTP_LPE_ID = :MTP_LPE_ID ") : QStringLiteral(" and MTP_LPE_ID <> 0 "))
                  + QStringLiteral(" and Mandant_ID = ") + QString::number(m_dm.FMandantID));
        q->paramByName(QStringLiteral("MTP_GUID_Team")).setAsGuid(guidTeam);
        if (LPEID != 0)
            q->paramByName(QStringLiteral("MTP_LPE_ID")).setAsInteger(LPEID);
        // True only when a row was deleted; a database error gives false.
        return q->execSql() > 0;
    } catch (const DbError&) {
        FailureText::logCaught(QStringLiteral("TdmPlanner::TeamLoeschePersonal: fehlgeschlagen, es gilt false"));
        return false;
    }
}

QString TdmPlanner::Planung_NeuerEintrag(TDateTime von, TDateTime bis, const QString& userKurz)
{
    // The GUID is made before the insert, so the caller gets the job's key without reading it
    // back.
    const QString guid = Guid::newGuidText();
    try {
        auto q = m_dm.GetQueryInstance();
        // The job starts with subject 'NEU' and locked, which keeps it deletable by
        // VerwerfeNeuenEintrag until it is saved.
        q->setSql(QStringLiteral(
            " insert into Planung (Mandant_ID, MPL_GUID, MPL_Betreff, MPL_Datum, MPL_von, MPL_bis, "
            "   MPL_ERFDAT, MPL_MUTDAT, MPL_ERFUSER, MPL_MUTUSER, gesperrt) "
            " values (:Mandant_ID, :MPL_GUID, 'NEU', :MPL_Datum, :MPL_von, :MPL_bis, "
            "   :MPL_ERFDAT, :MPL_MUTDAT, :MPL_ERFUSER, :MPL_MUTUSER, 1) "));
        const TDateTime jetzt = Clock::now();
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(m_dm.FMandantID);
        q->paramByName(QStringLiteral("MPL_GUID")).setAsGuid(guid);
        q->paramByName(QStringLiteral("MPL_Datum")).setAsDate(von);
        q->paramByName(QStringLiteral("MPL_von")).setAsDateTime(von);
        q->paramByName(QStringLiteral("MPL_bis")).setAsDateTime(bis);
        q->paramByName(QStringLiteral("MPL_ERFDAT")).setAsDateTime(jetzt);
        q->paramByName(QStringLiteral("MPL_MUTDAT")).setAsDateTime(jetzt);
        q->paramByName(QStringLiteral("MPL_ERFUSER")).setAsString(userKurz);
        q->paramByName(QStringLiteral("MPL_MUTUSER")).setAsString(userKurz);
        // The count of inserted rows is not checked; only a database error gives an empty key.
        q->execSql();
    } catch (const DbError&) {
        FailureText::logCaught(QStringLiteral("TdmPlanner::Planung_NeuerEintrag: fehlgeschlagen, es gilt QString()"));
        // No job: the window opens no panel for one, and says why.
        return QString();
    }
    return guid;
}

QString TdmPlanner::PlanungGibTeamGUID(int LPE_ID)
{
    auto q = m_dm.GetQueryInstance();
    // The statement has no order, so for a person in several teams the database picks which team
    // comes first.
    q->setSql(QStringLiteral(
                  " select t.MTM_GUID from Planung_TeamPersonal tp "
                  " join Planung_Team t on t.MTM_GUID = tp.MTP_GUID_Team and t.Mandant_ID = tp.Mandant_ID "
                  " where tp.MTP_LPE_ID = :LPE_ID and t.Mandant_ID = ")
              + QString::number(m_dm.FMandantID));
    q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
    q->open();
    // A person in no team gets OhneTeamGUID.
    return q->eof() ? OhneTeamGUID : q->field(0).asGuid();
}

QString TdmPlanner::AktiveTeamsGibTeamAnzeige(int& AnzTeams)
{
    AnzTeams = 0;
    const int userId = m_dm.AngemeldeterUserID;
    const bool eingeschraenkt = IstTeamEingeschraenkt(userId);
    const QString mandant = QString::number(m_dm.FMandantID);
    // Teams the user may see: those granted to them when restricted, otherwise all teams of the
    // tenant; used below as a subquery and as a statement of its own.
    const QString erlaubteTeams = eingeschraenkt
        ? QStringLiteral(" select t.MTM_GUID from Planung_Team t "
                         " join Planung_TeamErlaubnis e on e.PTE_TeamGuid = t.MTM_GUID and e.Mandant_ID = t.Mandant_ID "
                         " where e.PTE_UserID = :UserID and t.Mandant_ID = ") + mandant
        : QStringLiteral(" select t.MTM_GUID from Planung_Team t where t.Mandant_ID = ") + mandant;

    QStringList guids;
    {
        auto q = m_dm.GetQueryInstance();
        // The stored active teams that are still allowed, plus the entry without team, in the
        // order they were stored.
        q->setSql(QStringLiteral(" select a.MTM_GUID from Planung_AktiveTeams a where a.Mandant_ID = ") + mandant
                  + QStringLiteral(" and (a.MTM_GUID = :Ohne or a.MTM_GUID in (") + erlaubteTeams
                  + QStringLiteral(")) order by a.rowid "));
        q->paramByName(QStringLiteral("Ohne")).setAsString(OhneTeamGUID);
        if (eingeschraenkt)
            q->paramByName(QStringLiteral("UserID")).setAsInteger(userId);
        for (q->open(); !q->eof(); q->next())
            guids.append(q->field(0).asGuid());
    }
    // A restricted user without an active choice gets the column without team plus all their teams
    // by name; with teams A and B that is three GUIDs and AnzTeams 3. The list is never empty
    // after this.
    if (guids.isEmpty() && eingeschraenkt) {
        guids.append(OhneTeamGUID);
        auto q = m_dm.GetQueryInstance();
        q->setSql(erlaubteTeams + QStringLiteral(" order by t.MTM_Bezeichnung "));
        q->paramByName(QStringLiteral("UserID")).setAsInteger(userId);
        for (q->open(); !q->eof(); q->next())
            guids.append(q->field(0).asGuid());
    }
    // Only an unrestricted user without a choice gets here.
    if (guids.isEmpty()) {
        // No choice made: every team is shown.
        AnzTeams = m_dm.Planung_GibAnzahlTeams();
        return QString();
    }
    AnzTeams = static_cast<int>(guids.size());
    return PlanningTeamFilter::fromGuids(guids);
}

void TdmPlanner::AktiveTeamsLoeschen()
{
    auto q = m_dm.GetQueryInstance();
    // Removes every active team choice of the tenant, so AktiveTeamsGibTeamAnzeige falls back to
    // its defaults.
    q->setSql(QStringLiteral(" delete from Planung_AktiveTeams where Mandant_ID = ") + QString::number(m_dm.FMandantID));
    q->execSql();
}

void TdmPlanner::AktiveTeamsFuelleListView(TListViewData& LV)
{
    LV.Rows.clear();
    const int userId = m_dm.AngemeldeterUserID;
    const bool eingeschraenkt = IstTeamEingeschraenkt(userId);
    const QString mandant = QString::number(m_dm.FMandantID);

    // One row per team: the tick and the accessory both show whether the team is active, and the
    // GUID travels in a hidden object.
    auto zeile = [](const QString& name, const QString& guid, bool aktiv) {
        TListViewRow row;
        row.Checked = aktiv;
        TListViewObject& text = row.object(QStringLiteral("TeamText"));
        text.Text = name;
        text.Visible = true;
        row.object(QStringLiteral("TeamGuid")).Text = guid;
        row.object(QStringLiteral("TeamAccessory")).Visible = aktiv;
        return row;
    };
    // The row without team is always first, whatever the user's restriction.
    LV.Rows.push_back(zeile(QStringLiteral("Ohne Team"), OhneTeamGUID, AktiveTeamsIstTeamAktiv(OhneTeamGUID)));

    auto q = m_dm.GetQueryInstance();
    // The third column tells whether the team has an active row; a restricted user only sees teams
    // granted to them.
    q->setSql(QStringLiteral(
                  " select t.MTM_GUID, t.MTM_Bezeichnung, "
                  "   exists (select 1 from Planung_AktiveTeams a where a.MTM_GUID = t.MTM_GUID and a.Mandant_ID = t.Mandant_ID) "
                  " from Planung_Team t ")
              + (eingeschraenkt ? QStringLiteral(" join Planung_TeamErlaubnis e on e.PTE_TeamGuid = t.MTM_GUID "
                                                 "   and e.Mandant_ID = t.Mandant_ID and e.PTE_UserID = :UserID ")
                                : QString())
              + QStringLiteral(" where t.Mandant_ID = ") + mandant + QStringLiteral(" order by t.MTM_Bezeichnung "));
    if (eingeschraenkt)
        q->paramByName(QStringLiteral("UserID")).setAsInteger(userId);
    for (q->open(); !q->eof(); q->next())
        LV.Rows.push_back(zeile(q->field(1).asString(), q->field(0).asGuid(), q->field(2).asBoolean()));
}

bool TdmPlanner::AktiveTeamsIstTeamAktiv(const QString& TeamGuid)
{
    auto q = m_dm.GetQueryInstance();
    q->setSql(QStringLiteral(" select 1 from Planung_AktiveTeams where MTM_GUID = :MTM_GUID and Mandant_ID = ")
              + QString::number(m_dm.FMandantID));
    // The key is trimmed, normalized and bound as text, as AktiveTeamsToogleTeam stores it, so a
    // stored row and a lookup match.
    q->paramByName(QStringLiteral("MTM_GUID")).setAsString(Guid::normalize(TeamGuid.trimmed()));
    q->open();
    return !q->eof();
}

bool TdmPlanner::AktiveTeamsToogleTeam(const QString& TeamGuid, bool Aktiv)
{
    const QString guid = Guid::normalize(TeamGuid.trimmed());
    // False only for text that is not a GUID; otherwise true, even when the delete finds no row.
    if (!Guid::isGuidText(guid))
        return false;
    auto q = m_dm.GetQueryInstance();
    const QString mandant = QString::number(m_dm.FMandantID);
    // A second tick of the same team keeps its one row.
    if (Aktiv)
        q->setSql(QStringLiteral(" insert or ignore into Planung_AktiveTeams (Mandant_ID, MTM_GUID) values (") + mandant
                  + QStringLiteral(", :MTM_GUID) "));
    else
        q->setSql(QStringLiteral(" delete from Planung_AktiveTeams where MTM_GUID = :MTM_GUID and Mandant_ID = ") + mandant);
    q->paramByName(QStringLiteral("MTM_GUID")).setAsString(guid);
    q->execSql();
    return true;
}

bool TdmPlanner::IstTeamEingeschraenkt(int UserID)
{
    // Decided by the data module for the given user.
    return m_dm.Planung_IstTeamEingeschraenkt(UserID);
}
