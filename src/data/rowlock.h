#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class Connection;

// Reads the row the select finds by its one parameter, locked against other desks to the end of the
// caller's transaction (Connection::forUpdate); false when there is none.
bool lockRow(Connection& conn, const QString& select, const QVariant& key);

// A record and what uses it: the select of its row, and the select that finds a row using it.
struct RecordUse {
    QString record;
    QVariant recordKey;
    QString use;
    QVariant useKey;
};

// Deletes a record unless it is in use, in one transaction: its row is locked first and then what uses it
// is looked for, so that a use another desk added since the screen looked is seen (and one being added
// waits for the delete). remove() deletes it. False, with nothing written, while it is in use; true also
// when the record was gone already.
bool deleteUnlessUsed(Connection& conn, const RecordUse& use, const std::function<void()>& remove);
