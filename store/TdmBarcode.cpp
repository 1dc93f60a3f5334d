// Look-ups of what a scanned code names, within the logged-in tenant. The code is always bound;
// a failing statement reaches the caller.

#include "Tdm.h"

namespace {

// The text returned when no cost type or cost centre matches. Both look-ups return it, so it
// stands for absence in place of an empty string.
const QString kNichtVorhanden = QStringLiteral("KostenArtNichtVorhanden");

// The first column of the first row, or an empty optional.
std::optional<DbValue> ersteZeile(Tdm& dm, const QString& sql, const std::function<void(DbQuery&)>& bind)
{
    // A new query per call. The bind callback runs after setSql, so the named parameters exist
    // when it sets them.
    auto q = dm.GetQueryInstance();
    q->setSql(sql);
    bind(*q);
    q->open();
    // Only an empty result gives nullopt. A matching row whose column is null still returns a
    // value.
    if (q->eof())
        return std::nullopt;
    return q->field(0).value();
}

QString nummerNachCode(Tdm& dm, const char* spalte, const char* tabelle, const QString& code)
{
    // Column and table are pasted in as text, so only the fixed names from the ScanGib methods
    // belong here. The code is bound, and upper on both sides makes the match case-blind: "ka01"
    // finds "KA01" and returns the stored "KA01".
    const QString sql = QStringLiteral("select %1 from %2 where Mandant_ID = %3 and upper(%1) = upper(:Code)")
                            .arg(QLatin1String(spalte), QLatin1String(tabelle), QString::number(dm.FMandantID));
    const auto v = ersteZeile(dm, sql, [&](DbQuery& q) { q.paramByName(QStringLiteral("Code")).setAsString(code); });
    return v ? v->asString() : kNichtVorhanden;
}

} // namespace

QString Tdm::ScanGibKostenart(const QString& KA) { return nummerNachCode(*this, "ZKA_Nr", "Z_KOSTENART", KA); }

QString Tdm::ScanGibKostenStelle(const QString& KS) { return nummerNachCode(*this, "ZKS_Nr", "Z_KOSTENSTELLE", KS); }

// The out-parameters are written only on a hit. With no hit they keep their values and -1 is
// returned. Unlike the cost look-ups, these comparisons are case-sensitive.
int Tdm::ScanGibMatID(const QString& Barcode, QString& MatNR, QString& MatBez, QString& Einheit)
{
    // An EAN code names an article more surely than its number, the number more than the alternative.
    for (const char* spalte : {"MAT_EANCODE", "MAT_Nr", "MAT_AlternativNr"}) {
        // A fresh query for each column, since the column name is part of the statement text.
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("select MAT_ID, MAT_Nr, MAT_Suchbezeichnung, MAT_Mengeneinheit from M_Material "
                                 "where Mandant_ID = %1 and %2 = :Code")
                      .arg(QString::number(FMandantID), QLatin1String(spalte)));
        q->paramByName(QStringLiteral("Code")).setAsString(Barcode);
        q->open();
        if (!q->eof()) {
            MatNR = q->field(1).asString();
            MatBez = q->field(2).asString();
            Einheit = q->field(3).asString();
            return q->field(0).asInteger();
        }
    }
    return -1;
}

int Tdm::ScanGibObjektID(TObjektTyp typ, const QString& IdentNr)
{
    QString sql;
    // Orders and projects compare case-blind as text. Addresses compare as numbers. Other types
    // return -1 without a query.
    switch (typ) {
    case TObjektTyp::Auftrag:
        sql = QStringLiteral("select RKA_ID from R_KAUFTRAG where Mandant_ID = %1 and upper(RKA_ExtAufNr) = upper(:Code)");
        break;
    case TObjektTyp::Werkauftrag:
        sql = QStringLiteral("select RKA_ID from R_KWERKAUFTRAG where Mandant_ID = %1 and upper(RKA_ExtAufNr) = upper(:Code)");
        break;
    case TObjektTyp::Projekt:
        sql = QStringLiteral("select PRO_ID from P_PROJEKT where Mandant_ID = %1 and upper(PRO_Nr) = upper(:Code)");
        break;
    case TObjektTyp::Adresse:
        sql = QStringLiteral("select ADR_ID from A_ADRESSEN where Mandant_ID = %1 and ADR_Nr = :Code");
        break;
    default:
        return -1;
    }
    // %1 in each statement is the tenant id, filled in here.
    const auto v = ersteZeile(*this, sql.arg(FMandantID), [&](DbQuery& q) {
        if (typ == TObjektTyp::Adresse) {
            bool ok = false;
            // " 1234 " becomes 1234. A code that is not a number, such as "A12", binds -1 instead.
            const qlonglong nr = IdentNr.trimmed().toLongLong(&ok);
            q.paramByName(QStringLiteral("Code")).setAsInteger(ok ? nr : -1);
        } else {
            q.paramByName(QStringLiteral("Code")).setAsString(IdentNr);
        }
    });
    // The 64-bit value is narrowed to int.
    return v ? static_cast<int>(v->asInteger()) : -1;
}
