/*
 * Loads combo boxes from query rows; the SQL overload delegates to the Dataset one.
 */
#include "widgets/listfill.h"

#include "data/dataset.h"

#include <QComboBox>

void fillList(QComboBox* list, Dataset* query)
{
    list->clear();
    for (int row = 0; row < query->recordCount(); ++row)
        list->addItem(query->textAt(row, 0));
    // Adding to an empty combo box selects its first item.
    list->setCurrentIndex(-1);
    if (list->isEditable())
        list->clearEditText();
}

void fillList(QComboBox* list, Connection* conn, const QString& sql)
{
    Dataset query(conn);
    query.open(sql);
    fillList(list, &query);
}
