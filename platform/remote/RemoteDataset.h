#pragma once
// One statement against the remote database: SQL text with named parameters (":name"; names
// without regard to case), then open (rows come back) or execute (no rows). Fields are found by
// name without regard to case; NULL and reads past the last row give the type's default.

#include "RemoteConnection.h"

#include <QHash>

class RemoteDataset {
public:
    explicit RemoteDataset(RemoteConnection& connection) : m_connection(connection) {}

    void setSql(const QString& sql);
    QString sql() const { return m_sql; }

    void setParam(const QString& name, RemoteType type, const QVariant& value);
    void setInt(const QString& name, int v) { setParam(name, RemoteType::Int, QVariant(static_cast<qlonglong>(v))); }
    void setInt64(const QString& name, qint64 v) { setParam(name, RemoteType::Int64, QVariant(static_cast<qlonglong>(v))); }
    void setFloat(const QString& name, double v) { setParam(name, RemoteType::Float, QVariant(v)); }
    void setText(const QString& name, const QString& v) { setParam(name, RemoteType::Text, QVariant(v)); }
    void setDateTime(const QString& name, TDateTime v) { setParam(name, RemoteType::DateTime, QVariant(v.toDbText())); }
    void setBool(const QString& name, bool v) { setParam(name, RemoteType::Bool, QVariant(v)); }
    void setGuid(const QString& name, const QString& v) { setParam(name, RemoteType::Guid, QVariant(v)); }
    void setBlob(const QString& name, const QByteArray& v) { setParam(name, RemoteType::Blob, QVariant(v)); }
    void setNull(const QString& name) { setParam(name, RemoteType::Null, QVariant()); }
    void clearParams()
    {
        m_params.clear();
        m_paramIndex.clear();
    }
    const std::vector<RemoteParam>& params() const { return m_params; }

    // Throw RemoteError; a failed statement leaves the dataset closed.
    void open();
    void execute();
    void close();

    bool isOpen() const { return m_open; }
    bool eof() const { return m_row >= m_result.rowCount; }
    bool isEmpty() const { return m_result.rowCount == 0; }
    void first() { m_row = 0; }
    void next()
    {
        if (m_row < m_result.rowCount)
            ++m_row;
    }
    qsizetype recordCount() const { return m_result.rowCount; }
    qint64 rowsAffected() const { return m_result.rowsAffected; }

    int fieldCount() const { return static_cast<int>(m_result.columns.size()); }
    QString fieldName(int i) const { return m_result.columns.at(static_cast<size_t>(i)).name; }
    bool hasField(const QString& name) const { return m_index.contains(name.toLower()); }
    // Throws RemoteError (Usage) for a name the answer does not have.
    RemoteField field(const QString& name) const;
    RemoteField field(int index) const;

private:
    void run(RemoteConnection::Mode mode);

    RemoteConnection& m_connection;
    QString m_sql;
    std::vector<RemoteParam> m_params;
    QHash<QString, std::size_t> m_paramIndex; // lower-case name -> position in m_params
    RemoteResult m_result;
    QHash<QString, int> m_index;
    qsizetype m_row = 0;
    bool m_open = false;
};
