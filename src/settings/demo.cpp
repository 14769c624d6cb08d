/*
 * Builds a sample database in a file beside the target and renames it into place when complete.
 * fill writes the plain rows in one transaction, where later statements find earlier rows by their
 * numbers, and then runs the transfer, the stocktake and the depreciation through the program's
 * own functions on the committed rows. Purchases, loans and the transfer are dated back from today
 * and no value is random. The tables at the top drive the loops and depend on each other by
 * position.
 */
#include "settings/demo.h"

#include "data/buildinfo.h"
#include "data/connection.h"
#include "data/convert.h"
#include "data/depreciation.h"
#include "data/depreciationbook.h"
#include "data/errors.h"
#include "data/oplog.h"
#include "data/settings.h"
#include "data/stocktake.h"
#include "data/transaction.h"
#include "data/transfer.h"

#include <QBuffer>
#include <QColor>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace Demo {
namespace {
// classRow is the dictionary ID of the parent class and becomes the subclass's PID. type decides
// the quantity, configuration, place and minimum stock of the assets, and whether they can have a
// warranty.
struct Subclass {
    const char* caption;
    const char* prefix;
    int classRow; // 1 office equipment, 2 consumables
    int type;     // 0 fixed, 1 consumable
    const char* names[6];
    const char* unit;
    qint64 price; // yuan
};

// Position matters: PerSubclass and the colours in pictureOf run in the same order, and fill
// singles out entry 1 for service cycles and entry 2 as the furniture to count. A sixth entry
// needs a sixth number and a sixth colour.
const Subclass Subclasses[] = {
    {"电脑",
     "PC",
     1,
     0,
     {"联想台式机", "ThinkPad 笔记本", "戴尔显示器", "华为笔记本", "苹果一体机", "服务器"},
     "台",
     6000},
    {"打印机",
     "DY",
     1,
     0,
     {"激光打印机", "彩色喷墨打印机", "复印机", "扫描仪", "标签打印机", "投影仪"},
     "台",
     3000},
    {"家具", "JJ", 1, 0, {"办公桌", "办公椅", "文件柜", "会议桌", "沙发", "书架"}, "张", 800},
    {"打印耗材", "HC", 2, 1, {"硒鼓", "墨盒", "A4 复印纸", "碳粉", "色带", "标签纸"}, "盒", 120},
    {"办公用品", "BG", 2, 1, {"签字笔", "笔记本", "文件夹", "订书机", "计算器", "U 盘"}, "个", 20},
};
// Assets per subclass, 60 in all.
const int PerSubclass[] = {20, 10, 14, 8, 8};

// Rows are numbered from 1 and these arrays from 0, so branch 3 is entry 2; the same holds for the
// employees.
const char* const DepartmentNames[Departments] = {"行政部", "财务部", "技术部"};
const char* const EmployeeNames[Employees] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨帆", "赵磊", "黄敏",
                                              "周杰", "吴霞", "徐峰", "孙丽", "马超", "朱琳", "胡斌"};

// A picture of the asset as a photograph would stand for it: its class's colour and its name.
QByteArray pictureOf(const QString& caption, int subclass)
{
    static const QColor colours[] = {QColor(70, 120, 180), QColor(90, 150, 90), QColor(160, 110, 60),
                                     QColor(170, 80, 80), QColor(120, 90, 160)};
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(colours[subclass].lighter(160));
    QPainter painter(&image);
    painter.setBrush(colours[subclass]);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(40, 30, 160, 100), 12, 12);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 135, 240, 40), Qt::AlignCenter, caption);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void fill(Connection& conn, const QDate& today)
{
    Transaction all(conn);
    conn.exec(QStringLiteral(
        "insert into corpname (Unit, Address, Tel, Post, Email) values "
        "('示例科技有限公司', '示例市人民路 88 号', '010-12345678', '100000', 'office@example.invalid')"));
    // The second value is the list a word belongs to: 1 units, 2 duties, 3 places, 4 uses. The
    // words written into the employees, assets and loans below are among them.
    const char* const lookups[][2] = {{"台", "1"},         {"张", "1"},   {"盒", "1"},   {"个", "1"},
                                      {"经理", "2"},       {"职员", "2"}, {"会计", "2"}, {"一楼仓库", "3"},
                                      {"二楼办公室", "3"}, {"机房", "3"}, {"办公", "4"}, {"出差", "4"}};
    for (const auto& l : lookups)
        conn.exec(QStringLiteral("insert into combounit (name, memo, type) values (?, '', ?)"),
                  {QString::fromUtf8(l[0]), QString::fromLatin1(l[1]).toInt()});
    conn.exec(QStringLiteral("insert into purvey (inc, type, name, tel, address) values "
                             "('示例电脑公司', '电脑', '钱经理', '010-87654321', '示例市科技路 1 号'), "
                             "('示例文具店', '办公用品', '孙小姐', '010-55556666', '示例市文化街 6 号')"));
    for (int d = 0; d < Departments; ++d)
        conn.exec(QStringLiteral("insert into bra (branch, name) values (?, ?)"),
                  {d + 1, QString::fromUtf8(DepartmentNames[d])});
    conn.exec(QStringLiteral("update endid set branch = ?"), {Departments + 1});
    // Everything follows from e: employee 1 gets G001, branch 1, the duty 经理 and phone
    // 13800000001, employee 2 gets G002, branch 2 and 职员. Employees 1, 6 and 11 are 经理, and only
    // the last has status 0.
    for (int e = 0; e < Employees; ++e)
        conn.exec(QStringLiteral(
                      "insert into employee (id, gid, name, sex, Birthday, status, branch, duty, Jobtime, "
                      "HandSet) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {e + 1, QStringLiteral("G%1").arg(e + 1, 3, 10, QLatin1Char('0')),
                   QString::fromUtf8(EmployeeNames[e]), e % 2 ? QStringLiteral("女") : QStringLiteral("男"),
                   dateToText(QDate(1975 + e, e % 12 + 1, e % 27 + 1)), e == Employees - 1 ? 0 : 1,
                   e % Departments + 1, e % 5 == 0 ? QStringLiteral("经理") : QStringLiteral("职员"),
                   dateToText(QDate(2000 + e, 7, 1)),
                   QStringLiteral("1380000%1").arg(e + 1, 4, 10, QLatin1Char('0'))});
    conn.exec(QStringLiteral("update endid set employee = ?"), {Employees});

    conn.exec(QStringLiteral(
        "insert into dictionary (ID, PID, caption) values (1, 0, '办公设备'), (2, 0, '办公耗材')"));
    // One counter numbers subclasses and assets alike, after classes 1 and 2: computers are 3 with
    // assets 4 to 23, printers 24 with 25 to 34, furniture 35, and the last asset is 67.
    int row = 3;
    int furniture = 0;
    for (int s = 0; s < int(std::size(Subclasses)); ++s) {
        const Subclass& sub = Subclasses[s];
        const int subclassId = row++;
        if (s == 2)
            furniture = subclassId;
        conn.exec(QStringLiteral(
                      "insert into dictionary (ID, PID, caption, autoid, lastid) values (?, ?, ?, ?, ?)"),
                  {subclassId, sub.classRow, QString::fromUtf8(sub.caption), QLatin1String(sub.prefix),
                   PerSubclass[s]});
        for (int n = 1; n <= PerSubclass[s]; ++n) {
            // The zeros are fixed, not padding, so the length varies: printer 1 is DY-0000001 and
            // printer 10 is DY-00000010. The scrapping, loans, transfer and stocktake below spell
            // the codes the same way and have to change with this pattern.
            const QString listid = QStringLiteral("%1-000000%2").arg(QLatin1String(sub.prefix)).arg(n);
            // The six names repeat with a counter: computer 7 is the first name followed by 2,
            // computer 20 the second name followed by 4.
            const QString caption = QString::fromUtf8(sub.names[(n - 1) % 6]) +
                                    (n > 6 ? QStringLiteral(" %1").arg((n - 1) / 6 + 1) : QString());
            const int quantity = sub.type == 1 ? 20 : 1;
            // Adds 0 to 600 yuan to the base price. Amounts are stored times 10000, so computer 1
            // at 6100 yuan is written as 61000000.
            const qint64 price = sub.price + 100 * (n % 7);
            // For n up to 20 this gives 5 to 33 months back, plus n days, so every asset is bought
            // before the months booked at the end. Asset 1 dates from 11 months and 1 day ago,
            // asset 13 from 5 months and 13 days ago.
            const QDate bought = today.addMonths(-(n * 7 % 30) - 4).addDays(-n);
            // PC-0000001 starts in branch 2, which makes the later transfer to branch 3 a real
            // move.
            const int dept = n % Departments + 1;
            // Fixed assets 1, 6, 11 and 16 of a subclass, as far as it has them, get three years
            // from purchase. An empty QVariant here and below is stored as NULL.
            const QVariant warranty =
                sub.type == 0 && n % 5 == 1 ? QVariant(dateToText(bought.addYears(3))) : QVariant();
            const QVariant cycle = s == 1 && n % 3 == 1 ? QVariant(12) : QVariant();
            const QVariant minimum = sub.type == 1 ? QVariant(5) : QVariant();
            conn.exec(QStringLiteral(
                          "insert into dictionary (ID, PID, caption, listid, config, type, purpose, buyman, "
                          "room, unit, buydate, buynumber, buyprice, buymoney, borrow, badnumber, usebranch, "
                          "place, warranty, servicecycle, minstock) "
                          "values (?, ?, ?, ?, ?, ?, '办公', ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?)"),
                      {row, subclassId, caption, listid,
                       sub.type == 0 ? QStringLiteral("标准配置") : QString(), sub.type,
                       s < 3 ? QStringLiteral("示例电脑公司") : QStringLiteral("示例文具店"),
                       QString::fromUtf8(DepartmentNames[dept - 1]), QString::fromUtf8(sub.unit),
                       dateToText(bought), quantity, price * 10000, price * 10000 * quantity, dept,
                       sub.type == 0 ? QStringLiteral("二楼办公室") : QStringLiteral("一楼仓库"), warranty,
                       cycle, minimum});
            conn.exec(QStringLiteral("insert into dictionary_pic (ID, pic) values (?, ?)"),
                      {row, pictureOf(caption, s)});
            conn.exec(
                QStringLiteral("insert into isbuy (DID, name, buydate, buynumber, buyprice, buymoney) "
                               "values (?, ?, ?, ?, ?, ?)"),
                {listid, caption, dateToText(bought), quantity, price * 10000, price * 10000 * quantity});
            ++row;
        }
    }
    // One printer was scrapped.
    conn.exec(QStringLiteral("update dictionary set badnumber = 1 where listid = 'DY-00000010'"));
    conn.exec(
        QStringLiteral("insert into isbad (DID, name, buydate, buynumber, buyprice, buymoney, memo) "
                       "select listid, caption, ?, 1, buyprice, buyprice, '损坏无法修复' from dictionary "
                       "where listid = 'DY-00000010'"),
        {dateToText(today.addDays(-20))});

    // Loans: five out (the first overdue), three returned; requisitions of consumables.
    struct Loan {
        const char* listid;
        int employee;
        int lentDaysAgo;
        // Counted from today, negative for the past; ignored for requisitions, which get no due
        // date.
        int dueInDays;
        int status; // 1 out, 0 returned, 2 requisitioned
        int quantity;
    };
    // PC-0000002, lent 40 days ago and due 6 days ago, is the overdue one. Returned items came
    // back halfway between lending and today: DY-0000002 after 45 / 2 = 22 days, so 23 days ago
    // and before its due date 20 days ago.
    const Loan loans[] = {
        {"PC-0000002", 2, 40, -6, 1, 1},  {"PC-0000004", 4, 10, 20, 1, 1},  {"PC-0000005", 5, 5, 25, 1, 1},
        {"DY-0000006", 7, 3, 11, 1, 1},   {"PC-0000008", 8, 2, 28, 1, 1},   {"PC-0000003", 3, 60, -30, 0, 1},
        {"DY-0000002", 6, 45, -20, 0, 1}, {"PC-0000006", 9, 30, -10, 0, 1}, {"HC-0000001", 10, 15, 0, 2, 3},
        {"HC-0000002", 11, 12, 0, 2, 2},  {"BG-0000001", 12, 8, 0, 2, 5},
    };
    int number = 0;
    for (const Loan& l : loans) {
        ++number;
        const QDate lent = today.addDays(-l.lentDaysAgo);
        const QString employee = QString::fromUtf8(EmployeeNames[l.employee - 1]);
        // The code and caption come from the asset's own row, so a listid that matches none would
        // insert nothing and raise no error.
        conn.exec(
            QStringLiteral(
                "insert into isborrow (id, aid, borcaption, borrowname, borrowdate, returndate, duedate, "
                "borrownumber, borrowuse, AuthorizeMan1, AuthorizeMan2, memo, eid, eid1, borrowstatus) "
                "select ?, listid, caption, ?, ?, ?, ?, ?, ?, '张伟', '', '', ?, 1, ? from dictionary "
                "where listid = ?"),
            {number, employee, dateToText(lent),
             l.status == 0 ? QVariant(dateToText(lent.addDays(l.lentDaysAgo / 2))) : QVariant(),
             l.status == 2 ? QVariant() : QVariant(dateToText(today.addDays(l.dueInDays))), l.quantity,
             l.status == 2 ? QStringLiteral("办公") : QStringLiteral("出差"), l.employee, l.status,
             QLatin1String(l.listid)});
        // Loans still out and requisitions both count in borrow, so HC-0000001 ends with 3;
        // returned loans leave it alone.
        if (l.status != 0)
            conn.exec(
                QStringLiteral("update dictionary set borrow = coalesce(borrow, 0) + ? where listid = ?"),
                {l.quantity, QLatin1String(l.listid)});
    }
    conn.exec(QStringLiteral("update endid set borrownum = ?"), {number});
    // The steps below work on stored rows. An exception from here on no longer undoes the inserts;
    // writeDemoDatabase deletes the whole file instead.
    all.commit();

    // A laptop moved to the technical department, with its custodian.
    Transfers::Request move;
    move.listid = QStringLiteral("PC-0000001");
    move.toBranch = 3;
    move.toKeeper = QString::fromUtf8(EmployeeNames[2]);
    // Number and name have to mean the same employee: number 3 is entry 2, who also belongs to
    // branch 3 (2 % 3 + 1).
    move.toKeeperId = 3;
    move.date = today.addDays(-15);
    move.reason = QStringLiteral("工作调整");
    move.approver = QString::fromUtf8(EmployeeNames[0]);
    move.approverId = 1;
    move.operatorName = QStringLiteral("示例");
    Transfers::transfer(&conn, move, today);

    // A stocktake of the furniture, closed: every piece found but one.
    const qint64 take =
        Stocktake::create(conn, furniture, QStringLiteral("家具"), QStringLiteral("年中盘点"));
    // Stops at 13 of 14, so JJ-00000014 is the piece not found.
    for (int n = 1; n < PerSubclass[2]; ++n)
        Stocktake::scan(conn, take, QStringLiteral("JJ-000000%1").arg(n));
    Stocktake::close(conn, take);

    // The last three months of depreciation, the first of them the register's first month.
    const int thisMonth = Depreciation::monthOf(today);
    // m runs from the oldest month to last month, in June from March to May, and leaves the
    // current month unbooked.
    for (int m = thisMonth - MonthsBooked; m < thisMonth; ++m) {
        const QString refused =
            Depreciation::book(conn, Depreciation::nextMonth(conn, m), QStringLiteral("示例"));
        // A refusal comes back as text, not as an exception; throwing it makes the caller discard
        // the unfinished file.
        if (!refused.isEmpty())
            throw DbError(refused);
    }
}
} // namespace

void writeDemoDatabase(const QString& path)
{
    // exists follows links and answers false for one whose target is gone, so the link itself is
    // tested too.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw FileError(QStringLiteral("示例数据只写到新的文件，%1 已经存在").arg(path));
    // Made beside the target and renamed into place once complete: a failure leaves nothing behind.
    const QString partial = path + QStringLiteral(".demo-part");
    try {
        createDatabase(partial, defaultDatabasePassword(), programSchemaSql());
        {
            Connection conn;
            conn.open(partial, defaultDatabasePassword());
            Operation name(QStringLiteral("示例数据"));
            fill(conn, QDate::currentDate());
        }
        // QFile::rename does not overwrite, so a file that has turned up at path in the meantime
        // also ends in the error.
        if (!QFile::rename(partial, path))
            throw FileError(QStringLiteral("无法写入示例数据：%1").arg(path));
    } catch (...) {
        // Reached from a failure in any step above, the rename included; the exception then goes
        // on to the caller unchanged.
        QFile::remove(partial);
        throw;
    }
}
} // namespace Demo
