#pragma once

#include <QVector>
#include <functional>

class Connection;
class Dataset;

// Runs the posts of one movement as a single database transaction: either all of them are stored or,
// when any step throws, none is, and the given datasets are re-read so that they show the rows as they
// are again. The error goes on to the caller (and so to the general error box).
void inOneTransaction(Connection* conn, const QVector<Dataset*>& touched, const std::function<void()>& steps);
