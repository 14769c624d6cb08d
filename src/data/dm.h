#pragma once

#include "data/connection.h"
#include "data/dataset.h"

#include <QObject>

// The data module: the one connection and the shared datasets, alive for the whole run.
class Tdm : public QObject {
    Q_OBJECT
public:
    explicit Tdm(QObject* parent = nullptr);
    ~Tdm() override;

    // Closes the connection if open, then opens the file with the key and brings an older file up to the
    // latest layout (keeping a copy of it beside it); throws DbError and leaves the connection closed.
    void open(const QString& path, const QString& key);
    // The same for a server database (its layout is kept by the server's own upgrade).
    void openServer(const ServerAddress& address, const QString& password);
    // Closes the shared datasets and the connection (before the file is replaced).
    void close();

    Connection conn;
    Dataset* ADOQuery; // catalogue cursor: all dictionary rows in ID order
    Dataset* braADOQuery;
    Dataset* ADOQuery1;
    Dataset* EMPADOQuery;
    Dataset* adobra;
    Dataset* ADOemp;
    Dataset* adobrapop;
    Dataset* ADOempcg;
    Dataset* ADOborrow;
    Dataset* A_type4yt;
    Dataset* ADOlastborrow;
    Dataset* emprtn;
    Dataset* endid;
    Dataset* purADOQuery;
    Dataset* puralladoq;
    Dataset* set1ADOQuery;
    Dataset* set2ADOQuery;
    Dataset* set3ADOQuery;
    Dataset* set4ADOQuery;

private:
    Dataset* make(const char* name);
};

// The running program's data module (set while one exists).
extern Tdm* dm;
