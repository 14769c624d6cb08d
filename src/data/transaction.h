#pragma once

class Connection;

// A counter advance and the row it numbers go in as one unit: everything written while a Transaction
// lives is undone unless commit() was reached, so an error leaves neither a skipped number nor half a row.
// The outermost unit takes the database's write lock before it reads anything (BEGIN IMMEDIATE: on the
// file the file's lock, waited for while another process writes), so that what it reads and writes back
// is not changed by another desk meanwhile; on a server the rows it reads for update are locked
// (Connection::forUpdate). Nests: an inner unit inside an outer one is a savepoint of it.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& m_conn;
    bool m_outer;
    bool m_open = true;
};
