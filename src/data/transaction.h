#pragma once

class Connection;

// A counter advance and the row it numbers go in as one unit: everything written while a Transaction
// lives is undone unless commit() was reached, so an error leaves neither a skipped number nor half a row.
// Nests: an inner unit inside an outer one is a savepoint of it.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& m_conn;
    bool m_open = true;
};
