/*
 * Writes one movement record through a dataset the caller has already opened, as a single append,
 * fill and post.
 */
#include "data/history.h"

#include "data/dataset.h"

void postHistoryRow(Dataset* history, const HistoryRow& row)
{
    history->append();
    history->setValue(QStringLiteral("did"), row.did);
    history->setValue(QStringLiteral("name"), row.name);
    history->setValue(QStringLiteral("buydate"), row.date);
    history->setValue(QStringLiteral("buynumber"), row.number);
    history->setValue(QStringLiteral("buyprice"), QVariant::fromValue(row.price));
    history->setValue(QStringLiteral("buymoney"), QVariant::fromValue(row.amount));
    // A variant holding an empty string is still valid and gets written.
    if (row.memo.isValid())
        history->setValue(QStringLiteral("memo"), row.memo);
    if (row.kind.isValid())
        history->setValue(QStringLiteral("maintaintype"), row.kind);
    history->post();
}
