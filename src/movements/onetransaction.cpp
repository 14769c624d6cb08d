/*
 * Wraps a callback in one Transaction and, if anything throws, re-reads the caller's open datasets
 * before rethrowing.
 */
#include "movements/onetransaction.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "data/transaction.h"

void inOneTransaction(Connection* conn, const QVector<Dataset*>& touched, const std::function<void()>& steps)
{
    try {
        Transaction unit(*conn);
        steps();
        unit.commit();
    } catch (...) {
        // The rows held in memory may carry values that were rolled back.
        for (Dataset* ds : touched) {
            if (!ds || !ds->isOpen())
                continue;
            if (ds->state() != Dataset::Browse)
                ds->cancel();
            // A dataset that cannot be re-read is closed instead, so that the original error still
            // reaches the caller.
            try {
                ds->refresh();
            } catch (...) {
                ds->close();
            }
        }
        throw;
    }
}
