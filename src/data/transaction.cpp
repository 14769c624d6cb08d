#include "data/transaction.h"

#include "data/connection.h"

Transaction::Transaction(Connection& conn) : m_conn(conn)
{
    m_conn.exec(QStringLiteral("SAVEPOINT brimvale_unit"));
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    // Never throw from here: the error that brought us here is the one to report.
    try {
        m_conn.exec(QStringLiteral("ROLLBACK TO brimvale_unit"));
        m_conn.exec(QStringLiteral("RELEASE brimvale_unit"));
    } catch (...) {
    }
}

void Transaction::commit()
{
    m_conn.exec(QStringLiteral("RELEASE brimvale_unit"));
    m_open = false;
}
