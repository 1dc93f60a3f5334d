/*
 * Wraps a RemoteConnection with one statement, its named parameters and the result of the last
 * run, read field by field at a current row. Parameters and column names are looked up without
 * regard to case through hash indexes. Every run, and every new statement, first clears the
 * previous result.
 */
#include "RemoteDataset.h"

void RemoteDataset::setSql(const QString& sql)
{
    close();
    m_sql = sql;
}

void RemoteDataset::setParam(const QString& name, RemoteType type, const QVariant& value)
{
    // A leading ':' is dropped and the name matched lowercased, so ":Id" and "id" set one
    // parameter, sent under the first spelling.
    QString bare = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    // Statements with hundreds of parameters are common (blocks of records): found by hash.
    const QString key = bare.toLower();
    const auto it = m_paramIndex.constFind(key);
    if (it != m_paramIndex.constEnd()) {
        // An existing parameter keeps its place in the list and takes the new type and value.
        RemoteParam& p = m_params[*it];
        p.type = type;
        p.value = value;
        return;
    }
    m_paramIndex.insert(key, m_params.size());
    m_params.push_back({std::move(bare), type, value});
}

void RemoteDataset::open()
{
    run(RemoteConnection::Mode::Open);
}

void RemoteDataset::execute()
{
    run(RemoteConnection::Mode::Execute);
}

void RemoteDataset::close()
{
    m_result = RemoteResult();
    m_index.clear();
    m_row = 0;
    m_open = false;
}

void RemoteDataset::run(RemoteConnection::Mode mode)
{
    // Closing first means a run that throws leaves the dataset closed and empty rather than
    // holding the old result.
    close();
    m_result = m_connection.run(m_sql, m_params, mode);
    for (int i = 0; i < fieldCount(); ++i) {
        const QString key = m_result.columns[static_cast<size_t>(i)].name.toLower();
        if (!m_index.contains(key)) // the first of two equal names wins
            m_index.insert(key, i);
    }
    // Only Open mode marks the dataset open; after Execute the result is kept but the dataset is
    // not open.
    m_open = mode == RemoteConnection::Mode::Open;
}

RemoteField RemoteDataset::field(const QString& name) const
{
    const auto it = m_index.constFind(name.toLower());
    if (it == m_index.constEnd())
        throw RemoteError(RemoteError::Kind::Usage, QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return field(it.value());
}

RemoteField RemoteDataset::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw RemoteError(RemoteError::Kind::Usage, QStringLiteral("Feldnummer %1 nicht vorhanden").arg(index));
    const RemoteType type = m_result.columns[static_cast<size_t>(index)].type;
    // When eof() holds, the field carries only the column type and no cell.
    if (eof())
        return RemoteField(type, nullptr);
    // Cells are row-major: in a 4-column result, field 1 of row 3 is cell 3 * 4 + 1 = 13.
    const size_t cell = static_cast<size_t>(m_row) * m_result.columns.size() + static_cast<size_t>(index);
    return RemoteField(type, &m_result.cells[cell]);
}
