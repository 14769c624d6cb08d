#pragma once

#include "data/driver.h"
#include "data/serveraddress.h"

#include <memory>

// The PostgreSQL engine, through libpq. Opens a connection to the server database at address (connect
// timeout 10 s), checks that it is one of ours and not of a newer layout, and hands it out as a Driver.
// Throws DbError with a Chinese message naming the server and the reason (unreachable, wrong password,
// refused certificate, not a Brimvale database), WrongKeyError for a refused password, NewerFileError for
// a newer layout.
std::unique_ptr<Driver> openServerDriver(const ServerAddress& address, const QString& password,
                                         bool readOnly);

// Connects and disconnects at once: empty when the server takes the address and password, otherwise the
// reason in Chinese ("测试连接").
QString serverConnectProblem(const ServerAddress& address, const QString& password);

// Lays the current layout into an empty database of the server (nothing in its schema yet), all or nothing.
// Throws DbError as openServerDriver does, and for a database that has tables or other objects already.
void createServerDatabase(const ServerAddress& address, const QString& password);
