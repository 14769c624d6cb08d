#include "movements/onetransaction.h"

#include "data/connection.h"
#include "data/dataset.h"

void inOneTransaction(Connection* conn, const QVector<Dataset*>& touched, const std::function<void()>& steps)
{
    conn->exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        steps();
        conn->exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            conn->exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The engine may already have rolled back; the first error is the one to report.
        }
        // The rows held in memory may carry values that were rolled back.
        for (Dataset* ds : touched) {
            if (!ds || !ds->isOpen())
                continue;
            if (ds->state() != Dataset::Browse)
                ds->cancel();
            try {
                ds->refresh();
            } catch (...) {
                ds->close();
            }
        }
        throw;
    }
}
