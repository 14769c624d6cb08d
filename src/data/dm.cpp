#include "data/dm.h"

#include "data/upgrade.h"

#include <QSocketNotifier>
#include <QTimer>
#include <utility>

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
        // A failed upgrade must not leave the file open; the rethrow keeps the exception's type.
        conn.close();
        throw;
    }
}

void Tdm::openServer(const ServerAddress& address, const QString& password)
{
    close();
    conn.openServer(address, password);
    listen();
}

void Tdm::listen()
{
    if (!conn.driver().listen())
        return;
    m_notifier = new QSocketNotifier(conn.driver().socket(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Tdm::takeChanges);
    // Notifications that came in with the answer to one of our own statements were read off the socket
    // then: they wait in the driver until the next look. A connection made again has another socket.
    m_sweep = new QTimer(this);
    m_sweep->setInterval(250);
    connect(m_sweep, &QTimer::timeout, this, [this] {
        const int socket = conn.driver().socket();
        if (socket >= 0 && socket != m_notifier->socket()) {
            delete m_notifier;
            m_notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &Tdm::takeChanges);
        }
        takeChanges();
    });
    m_sweep->start();
}

void Tdm::stopListening()
{
    delete m_notifier;
    delete m_sweep;
    m_notifier = nullptr;
    m_sweep = nullptr;
    m_pending.clear();
}

void Tdm::takeChanges()
{
    if (!conn.isOpen())
        return;
    // Read off the socket at once (it stays readable until then), told once no transaction of ours is open.
    m_pending += conn.driver().takeChanges();
    if (m_pending.isEmpty() || conn.driver().inTransaction())
        return;
    const QVector<RowChange> changes = std::exchange(m_pending, {});
    emit othersChanged(changes);
}

void Tdm::close()
{
    stopListening();
    for (Dataset* d : findChildren<Dataset*>(QString(), Qt::FindDirectChildrenOnly))
        d->close();
    conn.close();
}

Dataset* Tdm::make(const char* name)
{
    // Runs inside the constructor's initialisers, so conn must stay declared before the dataset
    // pointers.
    auto* d = new Dataset(&conn, this);
    d->setObjectName(QLatin1String(name));
    return d;
}
