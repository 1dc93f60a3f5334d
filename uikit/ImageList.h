#pragma once
// An ordered list of named images shared by the lists that show them by index (status icons).

#include <QPixmap>
#include <QString>
#include <QVector>

class ImageList {
public:
    // Appends and returns the new index.
    int add(const QString& name, const QPixmap& pixmap);
    // Appends the image file (or resource) under its file name; a file that does not load still
    // takes its place, as an empty image, so later indexes keep their meaning.
    int addFile(const QString& path);
    void clear() { m_items.clear(); }

    int count() const { return int(m_items.size()); }
    // Empty pixmap for an index outside the list.
    QPixmap pixmap(int index) const;
    QString name(int index) const;
    int indexOf(const QString& name) const;

private:
    struct Entry {
        QString name;
        QPixmap pixmap;
    };
    QVector<Entry> m_items;
};
