#pragma once

#include "data/connection.h"
#include "data/dataset.h"

#include <QObject>

class QSocketNotifier;
class QTimer;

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
    // Whether othersChanged() can come: a server database is open (a file has one desk).
    bool hearsOthers() const { return m_notifier != nullptr; }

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

signals:
    // Other desks committed changes to these rows (a server database only): the screens read what they show
    // of them again. Comes from the event loop, never while a statement runs.
    void othersChanged(const QVector<RowChange>& changes);

private:
    Dataset* make(const char* name);
    void listen();
    void stopListening();
    void takeChanges();

    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_sweep = nullptr;
    QVector<RowChange> m_pending;
};

// The running program's data module (set while one exists).
extern Tdm* dm;
