#include "data/transaction.h"

#include "data/connection.h"

namespace {
// The file's write lock taken at once, before the first read; a server takes it as a plain BEGIN.
const QString Begin = QStringLiteral("BEGIN IMMEDIATE");
} // namespace

Transaction::Transaction(Connection& conn) : m_conn(conn), m_outer(!conn.driver().inTransaction())
{
    m_conn.exec(m_outer ? Begin : QStringLiteral("SAVEPOINT brimvale_unit"));
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    // Never throw from here: the error that brought us here is the one to report.
    try {
        if (m_outer) {
            // The engine may have rolled back already (a failed commit, a lost server).
            if (m_conn.isOpen() && m_conn.driver().inTransaction())
                m_conn.exec(QStringLiteral("ROLLBACK"));
        } else {
            m_conn.exec(QStringLiteral("ROLLBACK TO brimvale_unit"));
            m_conn.exec(QStringLiteral("RELEASE brimvale_unit"));
        }
    } catch (...) {
    }
}

void Transaction::commit()
{
    m_conn.exec(m_outer ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE brimvale_unit"));
    m_open = false;
}
