#pragma once

#include <QString>

class Connection;
class Dataset;
class QComboBox;

// Empties the list, adds the first column of every row of the open query in order and leaves
// no entry selected (the list's text is empty).
void fillList(QComboBox* list, Dataset* query);
// The same from a temporary query on the connection, destroyed at the end.
void fillList(QComboBox* list, Connection* conn, const QString& sql);
