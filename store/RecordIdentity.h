#pragma once
// Whether a server row is a local time entry or attendance record: the one rule the upload, the
// download (re-key and delete), the check and the team links go by.
//
// MobileID is no key: it repeats from day to day and from device to device. A row is the record
// when it carries the record's own positive id (the server numbered it), or, while the record has
// no server id yet, when it has the record's MobileID, creation day and creating user: what a
// record keeps from its creation until the server numbers it. The person is no part of it: a team
// leader moves an entry to another person before it is numbered, and the move leaves the audit
// columns as they are.

#include "DateTime.h"

#include <QString>

namespace RecordIdentity {

// What a record is known by, in the form of the side that holds it (the creating user enciphered
// on the server, in clear on the device).
struct Identitaet {
    int id = 0;          // ZER_ID or ZPZ_ID; above 0 once the server numbered the record
    int mobileId = 0;
    TDateTime erfdat;    // creation stamp; only its day counts
    QString erfuser;     // creating user; an empty one counts as empty text
};

// The condition on a row not yet numbered, beside the statement's own "MobileID = :MobileID": the
// creation day (:ErfTag, :ErfTagEnde) and the creating user (:ErfUser).
inline QString ungenummert(const char* erfdatColumn, const char* erfuserColumn)
{
    return QStringLiteral(" and %1 >= :ErfTag and %1 < :ErfTagEnde and coalesce(%2, '') = :ErfUser ")
        .arg(QLatin1String(erfdatColumn), QLatin1String(erfuserColumn));
}

// The condition on a local row that is the server row `bindeLokal` names: the server's positive id,
// or a local record not yet numbered (its id below 0) made as that row. Parameters as above and
// :ServerID.
inline QString lokal(const char* idColumn, const char* erfdatColumn, const char* erfuserColumn)
{
    const QString id = QLatin1String(idColumn);
    return QStringLiteral(" and ((%1 = :ServerID and :ServerID > 0) or (%1 < 0 and MobileID = :MobileID ").arg(id)
        + ungenummert(erfdatColumn, erfuserColumn) + QStringLiteral(")) ");
}

// On a local statement (a DbQuery).
template <class Query>
void binde(Query& q, const Identitaet& s)
{
    const TDateTime tag = s.erfdat.dateOnly();
    q.paramByName(QStringLiteral("MobileID")).setAsInteger(s.mobileId);
    q.paramByName(QStringLiteral("ErfTag")).setAsDateTime(tag);
    q.paramByName(QStringLiteral("ErfTagEnde")).setAsDateTime(tag.addDays(1));
    q.paramByName(QStringLiteral("ErfUser")).setAsString(s.erfuser);
}

template <class Query>
void bindeLokal(Query& q, const Identitaet& server)
{
    binde(q, server);
    q.paramByName(QStringLiteral("ServerID")).setAsInteger(server.id);
}

// The same on a remote statement (a RemoteDataset).
template <class Remote>
void bindeRemote(Remote& r, const Identitaet& s)
{
    const TDateTime tag = s.erfdat.dateOnly();
    r.setInt(QStringLiteral("MobileID"), s.mobileId);
    r.setDateTime(QStringLiteral("ErfTag"), tag);
    r.setDateTime(QStringLiteral("ErfTagEnde"), tag.addDays(1));
    r.setText(QStringLiteral("ErfUser"), s.erfuser);
}

// What a record keeps from its creation until the server numbers it, beside its MobileID: the
// same creation day and creating user.
inline bool gleicheHerkunft(const Identitaet& a, const Identitaet& b)
{
    return a.erfdat.dateOnly().value() == b.erfdat.dateOnly().value() && a.erfuser == b.erfuser;
}

// The rule itself: whether the server row `server` is the local record `lokal`, both in the same
// form.
inline bool istDerselbe(const Identitaet& lokal, const Identitaet& server)
{
    if (lokal.id > 0)
        return server.id == lokal.id;
    return server.mobileId == lokal.mobileId && gleicheHerkunft(lokal, server);
}

// The names of one kind of record and of the link rows of its team groups.
struct LinkNamen {
    const char* links;     // Moravel_Team, Moravel_TeamZPZ
    const char* linkId;    // the record's id in a link row
    const char* tabelle;   // the records
    const char* id;        // their key column
    const char* erfdat;    // their creation stamp and creating user
    const char* erfuser;
};

// Whether the link row `l` names, by its local id, the record not yet numbered that has the link's
// id and MobileID and whose creation stamp and creating user the SQL expressions `erfdat` and
// `erfuser` give. MobileIDs repeat from device to device: a link of another user's group that
// came down before that group's records were numbered may name our record's id. A link names it
// only when written after it (not before its creation day) and by its creating user, or into a
// group whose numbered records were made on that day by that user (a leader's copies of a
// record another user made take over its creation, the links are the leader's). A link or record
// whose creating user is not known names none. The group's links are found by its GUID (the "+"
// keeps SQLite from reading every numbered link of the tenant by the id instead).
inline QString linkNenntUngenummerten(const LinkNamen& n, const QString& erfdat, const QString& erfuser)
{
    return QStringLiteral("(l.MVT_ERFDAT IS NULL OR %1 IS NULL OR l.MVT_ERFDAT >= substr(%1, 1, 10)) AND %2 <> '' AND (l.MVT_ERFUSER = %2"
                          " OR EXISTS (SELECT 1 FROM %3 g JOIN %4 n ON n.Mandant_ID = g.Mandant_ID AND n.%5 = g.%6"
                          " WHERE g.Mandant_ID = l.Mandant_ID AND g.MVT_GUID = l.MVT_GUID AND +g.%6 > 0 AND n.%7 = %2"
                          " AND n.%8 >= substr(%1, 1, 10) AND n.%8 < date(%1, '+1 day')))")
        .arg(erfdat, erfuser, QLatin1String(n.links), QLatin1String(n.tabelle), QLatin1String(n.id), QLatin1String(n.linkId),
             QLatin1String(n.erfuser), QLatin1String(n.erfdat));
}

// The rule from either side, for a team link and a local record: the record the link names by its
// positive id, or one with the link's MobileID and the creation day and user given where the
// record or the link is not numbered yet (a copy numbered before its link, or a link before its
// record). Parameters as for lokal; :ServerID is the id the link names.
inline QString beidseitig(const char* idColumn, const char* erfdatColumn, const char* erfuserColumn)
{
    const QString id = QLatin1String(idColumn);
    return QStringLiteral(" and ((%1 = :ServerID and :ServerID > 0) or (MobileID = :MobileID and (%1 < 0 or :ServerID < 0) ").arg(id)
        + ungenummert(erfdatColumn, erfuserColumn) + QStringLiteral(")) ");
}

}
