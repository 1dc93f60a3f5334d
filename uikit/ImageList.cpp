/*
 * Holds name and pixmap pairs indexed by insertion order. Readers get an empty pixmap or name for
 * an index outside the list, and indexOf gives the first index with an equal name, or -1.
 */
#include "ImageList.h"

#include <QFileInfo>

int ImageList::add(const QString& name, const QPixmap& pixmap)
{
    m_items.append({name, pixmap});
    return int(m_items.size()) - 1;
}

int ImageList::addFile(const QString& path)
{
    // The name is the last path part: "icons/ok.png" is listed as "ok.png".
    return add(QFileInfo(path).fileName(), QPixmap(path));
}

QPixmap ImageList::pixmap(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    return m_items.at(index).pixmap;
}

QString ImageList::name(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    return m_items.at(index).name;
}

int ImageList::indexOf(const QString& name) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).name == name)
            return i;
    return -1;
}
