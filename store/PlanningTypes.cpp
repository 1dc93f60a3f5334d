/*
 * Splits and rebuilds team filter texts, which are GUIDs in quotes joined by commas; contains
 * builds on guids, so both compare GUIDs in the form Guid::normalize gives.
 */
#include "PlanningTypes.h"

#include "platform/core/Guid.h"

namespace PlanningTeamFilter {

QStringList guids(const QString& filter)
{
    QStringList result;
    for (const QString& part : filter.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString g = part.trimmed();
        // A part loses its quotes only when it begins and ends with one; "''" becomes empty and is
        // skipped.
        if (g.size() >= 2 && g.startsWith(QLatin1Char('\'')) && g.endsWith(QLatin1Char('\'')))
            g = g.mid(1, g.size() - 2).trimmed();
        if (!g.isEmpty())
            result.append(Guid::normalize(g));
    }
    return result;
}

bool contains(const QString& filter, const QString& guid)
{
    return guids(filter).contains(Guid::normalize(guid));
}

QString fromGuids(const QStringList& list)
{
    QStringList quoted;
    quoted.reserve(list.size());
    for (const QString& g : list)
        quoted.append(QLatin1Char('\'') + g + QLatin1Char('\''));
    return quoted.join(QLatin1Char(','));
}

}
