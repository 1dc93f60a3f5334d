/*
 * Gives each row of one person's day a traffic-light status. A row whose Cloudstatus is 3 or more
 * keeps it. Otherwise the booking lock day, the start/stop right and, for time entries, the billed
 * flag and the first set object link can raise the status to 3, which Endstatus turns into 4 or 5
 * by Cloudstatus. Values that are the same for the whole pass are cached in optional members on
 * first use, and master-row answers are cached in a map keyed by link index and id.
 */
#include "TAmpelStatusTag.h"
#include "FailureText.h"

#include "Clock.h"
#include "Tdm.h"

#include <exception>

namespace {

// The links in the order they are tested, with the master table that must hold the object.
struct Link {
    // The Z_ERFASSUNG column that holds the link's id.
    const char* column;
    // Ends in "Mandant_ID = " because ObjektVorhanden appends the tenant number to it.
    const char* countSql;
};
// An entry's index is the `art` used in the FObjekte key, and the order of entries sets which link
// Zeiterfassung tests.
const Link kLinks[] = {
    {"ZER_RKA_ID_A", "select count(*) from R_KAUFTRAG where RKA_ID = :ID and Mandant_ID = "},
    {"ZER_RKA_ID_W", "select count(*) from R_KWERKAUFTRAG where RKA_ID = :ID and Mandant_ID = "},
    {"ZER_PRO", "select count(*) from P_PROJEKT where PRO_ID = :ID and Mandant_ID = "},
    {"ZER_ADR_ID", "select count(*) from A_ADRESSEN where ADR_ID = :ID and Mandant_ID = "},
};

// A missing column reads as 0, which counts as "no link" or "not billed".
int intField(const DbQuery& q, const char* name)
{
    const DbField* f = q.findField(QString::fromLatin1(name));
    return f ? f->asInteger() : 0;
}

} // namespace

TAmpelStatusTag::TAmpelStatusTag(Tdm& dm, int LPEID) : FDm(dm), FLPEID(LPEID), FHeute(Clock::today()) {}

// 3 with Cloudstatus 0 gives 4, and 3 with Cloudstatus 1 gives 5; any other pair, 3 with 3
// included, comes back unchanged.
int TAmpelStatusTag::Endstatus(int status, int Cloudstatus)
{
    if (status == 3) {
        if (Cloudstatus == 0)
            return 4;
        if (Cloudstatus == 1)
            return 5;
    }
    return status;
}

TDateTime TAmpelStatusTag::Buchungssperre()
{
    // Only the first call asks the data module; later rows of the pass reuse the cached day.
    if (!FSperre)
        FSperre = FDm.GibDatumBuchungssperre(FLPEID);
    return *FSperre;
}

bool TAmpelStatusTag::StartStop(bool zer)
{
    // A reference to the cache member picked by `zer`, so the assignment below fills that member.
    std::optional<bool>& recht = zer ? FZERStartStop : FZPZStartStop;
    if (!recht)
        recht = FDm.GibBerechtigungInteger(zer ? QStringLiteral("BER_ZER_startstop") : QStringLiteral("BER_ZPZ_startstop"), FLPEID) != 0;
    return *recht;
}

bool TAmpelStatusTag::ObjektVorhanden(int art, int id)
{
    const auto key = std::make_pair(art, id);
    // Both true and false are cached, so each (art, id) pair costs at most one count query per
    // pass.
    if (auto it = FObjekte.find(key); it != FObjekte.end())
        return it->second;
    auto c = FDm.GetQueryInstance();
    c->setSql(QString::fromLatin1(kLinks[art].countSql) + QString::number(FDm.FMandantID));
    c->paramByName(QStringLiteral("ID")).setAsInteger(id);
    c->open();
    const bool vorhanden = !c->eof() && c->field(0).asInteger() != 0;
    // Reached only after a successful read; a throwing read stores nothing, so a later row asks
    // again.
    FObjekte.emplace(key, vorhanden);
    return vorhanden;
}

int TAmpelStatusTag::Praesenzzeit(int Cloudstatus, TDateTime ZPZ_Datum)
{
    int status = Cloudstatus;
    // Statuses of 3 or more pass through unchanged, since Endstatus alters only a 3 paired with
    // Cloudstatus 0 or 1.
    if (status >= 3)
        return Endstatus(status, Cloudstatus);
    const TDateTime tag = ZPZ_Datum.dateOnly();
    // Here the lock day itself counts as locked.
    if (Buchungssperre() >= tag)
        status = 3;
    // With the right set, any day but today locks; for example, yesterday with Cloudstatus 0 gives
    // 3, then 4.
    if (status < 3 && StartStop(false) && tag != FHeute)
        status = 3;
    return Endstatus(status, Cloudstatus);
}

int TAmpelStatusTag::Zeiterfassung(int Cloudstatus, const DbQuery& zeile)
{
    int status = Cloudstatus;
    if (status >= 3)
        return Endstatus(status, Cloudstatus);
    try {
        const TDateTime tag = zeile.fieldByName(QStringLiteral("ZER_Datum")).asDateTime().dateOnly();
        if (Buchungssperre() >= tag || intField(zeile, "ZER_Verrechnet") == 1)
            status = 3;
        // The first link in the order order, work order, project, address must still have its
        // master row on the device.
        for (int art = 0; art < 4 && status < 3; ++art) {
            const int linkId = intField(zeile, kLinks[art].column);
            if (linkId <= 0)
                continue;
            if (!ObjektVorhanden(art, linkId))
                status = 3;
            break;
        }
        if (status < 3 && StartStop(true) && tag != FHeute)
            status = 3;
    } catch (const std::exception&) {
        // The status keeps whatever value it had reached before the failing read.
        FailureText::logCaught(QStringLiteral("TAmpelStatusTag::Zeiterfassung: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        // A failing read leaves the status as far as it got.
    }
    return Endstatus(status, Cloudstatus);
}
