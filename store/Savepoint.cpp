/*
 * Sets a named savepoint when constructed and settles it at most once: release keeps the work,
 * while rollback or the destructor undoes it, with m_open preventing a second settling.
 */
#include "Savepoint.h"

#include "DbError.h"
#include "Tdm.h"

#include <QLoggingCategory>
#include <exception>

Q_LOGGING_CATEGORY(lcSavepoint, "moravel.store.savepoint")

Savepoint::Savepoint(Tdm& d, const char* name) : m_query(d.GetQueryInstance()), m_name(QString::fromLatin1(name))
{
    m_query->setSql(QStringLiteral("SAVEPOINT ") + m_name);
    m_query->execSql();
}

Savepoint::~Savepoint()
{
    if (m_open)
        rollback();
}

bool Savepoint::release()
{
    if (!m_open)
        return false;
    try {
        m_query->setSql(QStringLiteral("RELEASE ") + m_name);
        m_query->execSql();
        m_open = false;
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcSavepoint) << "savepoint" << m_name << "not released:" << DbError::logText(e);
    }
    // A failed release leaves the savepoint open, so its changes are undone instead of staying
    // pending.
    rollback();
    return false;
}

void Savepoint::rollback()
{
    if (!m_open)
        return;
    // Cleared before the statement, so a rollback that throws is not tried again by the
    // destructor.
    m_open = false;
    try {
        m_query->setSql(QStringLiteral("ROLLBACK TO ") + m_name + QStringLiteral("; RELEASE ") + m_name);
        m_query->execSql();
    } catch (const std::exception& e) {
        qCWarning(lcSavepoint) << "savepoint" << m_name << "not rolled back:" << DbError::logText(e);
    }
}
