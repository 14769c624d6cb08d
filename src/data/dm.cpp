#include "data/dm.h"

#include "data/upgrade.h"

Tdm* dm = nullptr;

Tdm::Tdm(QObject* parent)
    : QObject(parent), ADOQuery(make("ADOQuery")), braADOQuery(make("braADOQuery")),
      ADOQuery1(make("ADOQuery1")), EMPADOQuery(make("EMPADOQuery")), adobra(make("adobra")),
      ADOemp(make("ADOemp")), adobrapop(make("adobrapop")), ADOempcg(make("ADOempcg")),
      ADOborrow(make("ADOborrow")), A_type4yt(make("A_type4yt")), ADOlastborrow(make("ADOlastborrow")),
      emprtn(make("emprtn")), endid(make("endid")), purADOQuery(make("purADOQuery")),
      puralladoq(make("puralladoq")), set1ADOQuery(make("set1ADOQuery")), set2ADOQuery(make("set2ADOQuery")),
      set3ADOQuery(make("set3ADOQuery")), set4ADOQuery(make("set4ADOQuery"))
{
    setObjectName(QStringLiteral("dm"));
    dm = this;
}

Tdm::~Tdm()
{
    // Datasets are children; close them before the connection goes.
    qDeleteAll(findChildren<Dataset*>(QString(), Qt::FindDirectChildrenOnly));
    conn.close();
    if (dm == this)
        dm = nullptr;
}

void Tdm::open(const QString& path, const QString& key)
{
    close();
    conn.open(path, key);
    try {
        upgradeDatabase(conn, key, true);
    } catch (...) {
        conn.close();
        throw;
    }
}

void Tdm::openServer(const ServerAddress& address, const QString& password)
{
    close();
    conn.openServer(address, password);
}

void Tdm::close()
{
    for (Dataset* d : findChildren<Dataset*>(QString(), Qt::FindDirectChildrenOnly))
        d->close();
    conn.close();
}

Dataset* Tdm::make(const char* name)
{
    auto* d = new Dataset(&conn, this);
    d->setObjectName(QLatin1String(name));
    return d;
}
