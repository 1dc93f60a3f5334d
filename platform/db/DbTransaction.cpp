/*
 * Begins a transaction on construction and rolls it back on destruction unless commit() returned
 * normally; a failed rollback is logged, never thrown out of the destructor.
 */
#include "DbTransaction.h"
#include "FailureText.h"

#include "DbConnection.h"

DbTransaction::DbTransaction(DbConnection& connection) : m_connection(connection)
{
    m_connection.beginTransaction();
}

DbTransaction::~DbTransaction()
{
    if (m_done)
        return;
    try {
        m_connection.rollback();
    } catch (...) {
        FailureText::logCaught(QStringLiteral("Transaktion nicht zurückgenommen"));
    }
}

void DbTransaction::commit()
{
    m_connection.commit();
    m_done = true;
}
