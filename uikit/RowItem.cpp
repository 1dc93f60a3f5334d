/*
 * Finds a row's parts by an exact-name linear scan in both const forms; ensurePart() reuses
 * part(), so it never adds a second part of the same name.
 */
#include "RowItem.h"

RowPart* RowItem::part(const QString& name)
{
    for (RowPart& p : m_parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

const RowPart* RowItem::part(const QString& name) const
{
    for (const RowPart& p : m_parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

RowPart& RowItem::ensurePart(const QString& name)
{
    if (RowPart* p = part(name))
        return *p;
    // The reference points into the parts vector and holds only until parts are next added or
    // removed.
    m_parts.append(RowPart::makeText(name, false));
    return m_parts.last();
}

QString RowItem::partText(const QString& name) const
{
    const RowPart* p = part(name);
    return p ? p->text : QString();
}
