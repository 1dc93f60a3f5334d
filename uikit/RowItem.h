#pragma once
// One row of a RowListView: a header with a caption, or a normal row made of named parts.

#include "RowPart.h"

#include <QString>
#include <QVector>

enum class RowPurpose { Normal, Header };

class RowItem {
public:
    RowItem() = default;
    RowItem(RowPurpose purpose, const QVector<RowPart>& parts) : m_purpose(purpose), m_parts(parts) {}

    RowPurpose purpose() const { return m_purpose; }
    void setPurpose(RowPurpose purpose) { m_purpose = purpose; }
    bool isHeader() const { return m_purpose == RowPurpose::Header; }

    // The row's own texts: the caption of a header, the name and detail of a plain row.
    QString text;
    QString detail;
    int height = 0;   // 0: the list's height for the purpose
    int tag = 0;
    bool checked = false;

    // A part by name, nullptr when the row has none of that name (names match exactly).
    RowPart* part(const QString& name);
    const RowPart* part(const QString& name) const;
    // The part of that name, added as a hidden text part when the row lacks it.
    RowPart& ensurePart(const QString& name);
    // Text of a part, empty when the row has no such part.
    QString partText(const QString& name) const;

    QVector<RowPart>& parts() { return m_parts; }
    const QVector<RowPart>& parts() const { return m_parts; }

private:
    RowPurpose m_purpose = RowPurpose::Normal;
    QVector<RowPart> m_parts;
};
