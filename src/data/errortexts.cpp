#include "data/errortexts.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <sqlite3.h>

namespace {
enum Source { Engine, System, Own, Server };

struct ErrorText {
    Source source;
    int code;         // the engine's result code or the system's errno; 0 for our own texts
    const char* text; // our own text, or a server's SQLSTATE or its class; the engine and the system give
                      // theirs from the code
    const char* chinese;
};

// One table for every text the operator may meet after a Chinese message.
const ErrorText Table[] = {
    {Engine, SQLITE_BUSY, nullptr, "数据库正被其他程序使用，请稍后再试。"},
    {Engine, SQLITE_LOCKED, nullptr, "数据库正被其他程序使用，请稍后再试。"},
    {Engine, SQLITE_CORRUPT, nullptr, "数据库文件已损坏。"},
    {Engine, SQLITE_CANTOPEN, nullptr, "无法打开数据库文件：文件不存在，或者没有访问权限。"},
    {Engine, SQLITE_READONLY, nullptr, "数据库只能读取，不能修改。"},
    {Engine, SQLITE_IOERR, nullptr, "读写数据库文件时出错。"},
    {Engine, SQLITE_FULL, nullptr, "磁盘已满。"},
    {Engine, SQLITE_PERM, nullptr, "没有访问权限。"},
    {Engine, SQLITE_NOMEM, nullptr, "内存不足。"},
    {System, ENOENT, nullptr, "文件或文件夹不存在。"},
    {System, EACCES, nullptr, "没有访问权限。"},
    {System, EPERM, nullptr, "没有访问权限。"},
    {System, EISDIR, nullptr, "这是文件夹，不是文件。"},
    {System, ENOTDIR, nullptr, "路径中有一部分不是文件夹。"},
    {System, ENOSPC, nullptr, "磁盘已满。"},
    {System, EROFS, nullptr, "磁盘只能读取，不能写入。"},
    {System, EEXIST, nullptr, "文件已经存在。"},
    {System, EMFILE, nullptr, "打开的文件太多。"},
    {System, EIO, nullptr, "读写磁盘时出错。"},
    // Qt's own wording of a directory opened as a file.
    {Own, 0, "file to open is a directory", "这是文件夹，不是文件。"},
    {Own, 0, "Either BOF or EOF is True, or the current record has been deleted", "没有当前记录。"},
    {Own, 0, "Operation not allowed when the database connection is closed", "数据库连接已关闭。"},
    {Own, 0, "Operation not allowed on a closed dataset", "数据集没有打开。"},
    // A database server's errors by SQLSTATE, a code before its class; the driver gives the code (its own
    // for what happens on the client's side: 08001 the server not reached, 08006 the connection lost).
    {Server, 0, "08001", "无法连接数据库服务器。"},
    {Server, 0, "08", "与数据库服务器的连接已断开，这次操作没有完成；下次操作时会重新连接。"},
    {Server, 0, "57P01", "与数据库服务器的连接已断开，这次操作没有完成；下次操作时会重新连接。"},
    {Server, 0, "57P02", "与数据库服务器的连接已断开，这次操作没有完成；下次操作时会重新连接。"},
    {Server, 0, "57P03", "数据库服务器正在启动或关闭，请稍后再试。"},
    {Server, 0, "certificate", "数据库服务器的证书没有通过验证，不能建立加密连接。"},
    {Server, 0, "28P01", "数据库服务器拒绝了用户名或密码。"},
    {Server, 0, "28", "数据库服务器不允许这个用户连接这个数据库。"},
    {Server, 0, "3D000", "数据库服务器上没有这个数据库。"},
    {Server, 0, "42501", "没有访问权限。"},
    {Server, 0, "40", "数据库正被其他程序使用，请稍后再试。"},
    {Server, 0, "55P03", "数据库正被其他程序使用，请稍后再试。"},
    {Server, 0, "25P02", "这次操作前面的一步出错了，其中的修改都已撤销。"},
    {Server, 0, "25006", "数据库只能读取，不能修改。"},
    {Server, 0, "53100", "磁盘已满。"},
    {Server, 0, "53200", "内存不足。"},
    {Server, 0, "53300", "数据库服务器的连接数已满，请稍后再试。"},
    {Server, 0, "58", "数据库服务器读写磁盘时出错。"},
    {Server, 0, "XX001", "服务器上的数据库已损坏。"},
    {Server, 0, "XX002", "服务器上的数据库已损坏。"},
    {Own, 0, "Dataset not in edit or insert mode", "记录不在编辑状态，不能保存。"},
};

// The system's text in its own (English) wording: the one the operator cannot read.
QString systemText(int code)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return QString::fromLocal8Bit(c ? strerror_l(code, c) : std::strerror(code));
}

QString original(const ErrorText& entry)
{
    switch (entry.source) {
    case Engine:
        return QString::fromUtf8(sqlite3_errstr(entry.code));
    case System:
        return systemText(entry.code);
    case Own:
    case Server:
        break;
    }
    return QString::fromUtf8(entry.text);
}
} // namespace

QString explained(const QString& message)
{
    QString result = message;
    for (const ErrorText& entry : Table) {
        if (entry.source == Server)
            continue;
        const QString text = original(entry);
        const QString chinese = QString::fromUtf8(entry.chinese);
        const QString before = chinese + QStringLiteral("（");
        const int at = result.indexOf(text);
        // A message explained before (an error passed on inside another) is left as it is.
        if (at < 0 || result.mid(at - before.size(), before.size()) == before)
            continue;
        result.replace(at, text.size(), before + text + QStringLiteral("）"));
    }
    return result;
}

QString explainedServerError(const QString& sqlstate, const QString& message)
{
    for (const QString& key : {sqlstate, sqlstate.left(2)})
        for (const ErrorText& entry : Table)
            if (entry.source == Server && !key.isEmpty() && key == QLatin1String(entry.text))
                return QString::fromUtf8(entry.chinese) + QStringLiteral("（") + message +
                       QStringLiteral("）");
    return message;
}
