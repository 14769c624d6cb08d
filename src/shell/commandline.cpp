#include "shell/commandline.h"

#include "assets/labels.h"
#include "data/admin.h"
#include "data/assetcard.h"
#include "data/backup.h"
#include "data/buildinfo.h"
#include "data/connection.h"
#include "data/depreciationbook.h"
#include "data/errors.h"
#include "data/importcommand.h"
#include "data/keycommands.h"
#include "data/keystore.h"
#include "data/oplog.h"
#include "data/overdueloans.h"
#include "data/reminders.h"
#include "data/restore.h"
#include "data/schemaversion.h"
#include "data/settings.h"
#include "settings/demo.h"
#include "shell/help.h"
#include "shell/startup.h"

#include <QApplication>
#include <QHash>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {
// What the command line asked for, as the commands see it.
struct Invocation {
    QHash<QString, QString> options; // by option name; a switch has an empty value
    QStringList values;              // the command's own values
    bool has(const char* option) const { return options.contains(QLatin1String(option)); }
    QString option(const char* name) const { return options.value(QLatin1String(name)); }
    // The file the command works on: `--database FILE`, or the program's own database.
    QString database() const { return databasePath(); }
    // The database password: the password file's, or from where the program keeps it for the file (the
    // default one last) or for the server in use.
    QString key() const { return commandSecret(database(), passwordFile()); }
    QString passwordFile() const { return option("--password-file"); }
    bool onServer() const { return !serverInUse().isEmpty(); }
    // The key of an encrypted file a command writes or reads beside a server (a backup, a copy): the one the
    // program keeps for its own database file, or the default.
    QString fileKey() const { return commandKey(databasePath(), QString()); }
};

// What a command works with: nothing but the program, a database file, or a database file and painting
// (PDF output), which needs a GUI application on the offscreen platform.
enum class Needs { Nothing, File, FileAndGui };

struct Option {
    const char* name;
    const char* value; // nullptr: a switch, which takes no value
    const char* help;
    // The commands it belongs to (separated by blanks), and then may follow; nullptr: any, before it.
    const char* command = nullptr;
};

bool belongsTo(const Option& option, const char* command)
{
    return option.command && command &&
           QString::fromLatin1(option.command).split(u' ').contains(QLatin1String(command));
}

struct Command {
    const char* name;
    const char* values; // the values it takes, for --help and the count: "TARGET", "[FILE]" optional, "" none
    const char* help;
    Needs needs;
    int (*run)(const Invocation& call);
    // It works on the encrypted file alone: refused while a server is in use.
    bool fileOnly = false;
};

int help(const Invocation&);
int labelsPdf(const Invocation& call);
int overdue(const Invocation& call);
int reminders(const Invocation& call);
int operationLog(const Invocation& call);
int importRows(const Invocation& call);
int copyTo(const Invocation& call);
int copyFrom(const Invocation& call);

// The options. One of a command is given after it or before it, and with that command only; each at most
// once. --help and the manual page list them from here (a test holds the page to this table).
const Option Options[] = {
    {"--database", "FILE", "使用指定的数据库文件，而不是程序自己的数据库文件"},
    {"--password-file", "FILE", "数据库密码取自 FILE 的第一行（只用于命令；密码不接受写在命令行上）"},
    {"--server", "URI",
     "使用 PostgreSQL 服务器上的数据库，而不是这台电脑选择的数据库（URI 如 "
     "postgresql://用户@主机:端口/数据库?sslmode=verify-full&sslrootcert=CA文件，不含密码）"},
    {"--remember", nullptr, "没有系统密钥环时，把新密码保存在本机（如“在本机记住密码”）",
     "--change-password"},
    {"--under", "ID", "只要这个目录行（大类、小类或资产的 ID）下面的资产", "--labels-pdf"},
    {"--sheet", "3x8|2x7|4x10",
     "标签纸：A4 3×8（70×37 毫米，默认）、2×7（99.1×38.1 毫米）或 4×10（48.5×25.4 毫米）", "--labels-pdf"},
    {"--code", "qr|code128|both", "条码：二维码（默认）、Code 128 或两者", "--labels-pdf"},
    {"--within", "DAYS",
     "也列出 DAYS 天内（含今天）到期的借用记录；用于 --reminders 时代替数据库里的提醒提前天数",
     "--overdue --reminders"},
    {"--since", "YYYY-MM-DD", "只列出这一天起的操作日志", "--log"},
    {"--until", "YYYY-MM-DD", "只列出到这一天为止的操作日志", "--log"},
    {"--book", nullptr, "先计提这个月（只能是上次计提后的下一个月）", "--depreciation"},
    {"--into", "PREFIX|DEPARTMENT",
     "没有小类列的资产导入编号前缀为 PREFIX 的小类；没有部门列的员工导入部门 DEPARTMENT", "--import"},
    {"--dry-run", nullptr, "只检查，不写入", "--import"},
    {"--to", "FILE", "复制到这个新文件", "--copy-from"},
    {"--create-departments", nullptr, "先新建员工行里缺少的部门（如“新建缺少的部门”）", "--import"},
};

// The commands. To add one, add a row: its name, the values it takes, its line in --help, the
// application it needs and the function that runs it (its own options are rows of Options above, and the
// manual page gets an entry with the synopsis that --help prints). The function returns the exit status
// (0 done, 1 refused or failed) and may throw AppError (reported on standard error, status 1) or
// UsageError (status 2); the number of values is checked before it runs.
const Command Commands[] = {
    {"--help", "", "列出命令和选项", Needs::Nothing, help},
    {"--version", "", "显示程序的版本和它写入的数据库结构版本", Needs::Nothing,
     [](const Invocation&) {
         printOut(QStringLiteral("Brimvale %1").arg(programVersion()));
         printOut(QStringLiteral("数据库结构版本：%1").arg(latestSchemaVersion()));
         return 0;
     }},
    {"--check", "",
     "以只读方式检查数据库：结构版本、是否需要升级、完整性和各表行数（服务器上还有服务器版本和数据库大小）",
     Needs::File,
     [](const Invocation& call) {
         return call.onServer() ? checkServerCommand(serverInUse(), call.key())
                                : checkCommand(call.database(), call.key());
     }},
    {"--upgrade", "", "把数据库升级到最新结构版本（文件的原文件保存在旁边）", Needs::File,
     [](const Invocation& call) {
         return call.onServer() ? upgradeServerCommand(serverInUse(), call.key())
                                : upgradeCommand(call.database(), call.key());
     }},
    {"--backup", "TARGET", "把数据库备份到 TARGET（经过检查、加密的文件；服务器上取自同一时刻）", Needs::File,
     [](const Invocation& call) {
         return call.onServer()
                    ? backupServerCommand(serverInUse(), call.key(), call.values.at(0), call.fileKey())
                    : backupCommand(call.database(), call.values.at(0), call.key());
     }},
    {"--restore", "FILE",
     "用备份文件 FILE "
     "替换数据库文件（先检查，必要时重新加密和升级；原文件保存在旁边）；程序打开着数据库时拒绝",
     Needs::File,
     [](const Invocation& call) {
         QTextStream input(stdin);
         return call.onServer() ? restoreServerCommand(serverInUse(), call.key(), call.values.at(0),
                                                       call.fileKey(), input)
                                : restoreCommand(call.database(), call.values.at(0), call.key(), input);
     }},
    {"--change-password", "",
     "从标准输入读取原密码和新密码（各一行），把数据库文件重新加密；程序自己的数据库的新密码由程序保存",
     Needs::File,
     [](const Invocation& call) {
         QTextStream input(stdin);
         // Only the program's own database has its key kept; another file's is the caller's business.
         return changePasswordCommand(call.database(), !call.has("--database"), call.passwordFile(),
                                      call.has("--remember"), input);
     },
     true},
    {"--labels-pdf", "OUT", "把资产标签写入 PDF 文件 OUT（全部资产，或 --under 下面的资产）",
     Needs::FileAndGui, labelsPdf},
    {"--demo", "FILE",
     "把一个示例公司的数据库写到新文件 FILE（使用说明里的例子都用它），密码是模板的默认密码",
     Needs::FileAndGui,
     [](const Invocation& call) {
         Demo::writeDemoDatabase(call.values.at(0));
         printErr(QStringLiteral("示例数据已写入 %1").arg(call.values.at(0)));
         return 0;
     },
     true},
    {"--overdue", "", "把逾期未还的借用记录按 CSV（UTF-8）写到标准输出，逾期最久的在前（或加 --within）",
     Needs::File, overdue},
    {"--card", "ASSET_NUMBER",
     "把编号为 ASSET_NUMBER 的资产的全部经历（资产卡片）按 CSV（UTF-8）写到标准输出，最早的在前", Needs::File,
     [](const Invocation& call) {
         return AssetCard::cardCommand(call.database(), call.key(), call.values.at(0));
     }},
    {"--depreciation", "YYYY-MM",
     "把 YYYY-MM 已计提的折旧按 CSV（UTF-8）写到标准输出，未计提时退出状态为 1；加 --book 先计提这个月",
     Needs::File,
     [](const Invocation& call) {
         return Depreciation::depreciationCommand(call.database(), call.key(), call.values.at(0),
                                                  call.has("--book"));
     }},
    {"--reminders", "",
     "把提醒（逾期未还、保修到期、保养到期、库存不足）按 CSV（UTF-8）写到标准输出，最紧急的在前", Needs::File,
     reminders},
    {"--import", "assets|employees FILE",
     "从 Excel 或 CSV 文件导入资产或员工，全部导入或一行也不写；报告写到标准输出", Needs::File, importRows},
    {"--copy-to", "URI",
     "把数据库文件全部复制到服务器 URI "
     "上的空数据库（检查每个表后一次完成，否则什么也不写）；服务器密码取自密钥环或标准输入",
     Needs::File, copyTo},
    {"--copy-from", "", "把服务器上的数据库复制到新的加密文件 --to FILE（取自同一时刻，检查每个表）",
     Needs::File, copyFrom},
    {"--log", "", "把操作日志按 CSV（UTF-8）写到标准输出，每个改动的字段一行（可加 --since、--until）",
     Needs::File, operationLog},
};

template <typename Row, size_t N> const Row* find(const Row (&rows)[N], const QString& name)
{
    for (const Row& row : rows)
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

QStringList words(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

QString synopsisOf(const Option& option)
{
    return option.value ? QStringLiteral("%1 %2").arg(QLatin1String(option.name), QLatin1String(option.value))
                        : QLatin1String(option.name);
}

// The command with its values and its own options, as the manual page writes it.
QString synopsisOf(const Command& command)
{
    QStringList parts{QLatin1String(command.name)};
    parts += words(command.values);
    for (const Option& o : Options)
        if (belongsTo(o, command.name))
            parts << u'[' + synopsisOf(o) + u']';
    return parts.join(u' ');
}

QString usageOf(const Command& command)
{
    return QStringLiteral("brimvale [选项] %1").arg(synopsisOf(command));
}

int help(const Invocation&)
{
    const auto entry = [](const QString& indent, const QString& synopsis, const char* text) {
        printOut(QStringLiteral("%1%2\n%1    %3").arg(indent, synopsis, QString::fromUtf8(text)));
    };
    printOut(QStringLiteral("用法：brimvale [--database FILE | --server URI] [命令]"));
    printOut(QStringLiteral("不带命令时打开程序窗口。"));
    printOut(QStringLiteral("选项："));
    for (const Option& o : Options)
        if (!o.command)
            entry(QStringLiteral("  "), synopsisOf(o), o.help);
    printOut(QStringLiteral("命令："));
    for (const Command& c : Commands) {
        entry(QStringLiteral("  "), synopsisOf(c), c.help);
        for (const Option& o : Options)
            if (belongsTo(o, c.name))
                entry(QStringLiteral("    "), synopsisOf(o), o.help);
    }
    printOut(QStringLiteral("退出状态：0 成功，1 被拒绝或失败，2 用法错误。"));
    return 0;
}

// --within DAYS, when given.
std::optional<int> withinDays(const Invocation& call)
{
    if (!call.options.contains(QStringLiteral("--within")))
        return std::nullopt;
    bool ok = false;
    const int days = call.options.value(QStringLiteral("--within")).toInt(&ok);
    if (!ok || days < 0 || days > 36500)
        throw UsageError(QStringLiteral("--within 后面要一个 0 到 36500 之间的天数"));
    return days;
}

int overdue(const Invocation& call)
{
    return Overdue::overdueCommand(call.database(), call.key(), withinDays(call));
}

int reminders(const Invocation& call)
{
    return Reminders::remindersCommand(call.database(), call.key(), withinDays(call));
}

// --log [--since YYYY-MM-DD] [--until YYYY-MM-DD]
int operationLog(const Invocation& call)
{
    const auto day = [&call](const char* option) {
        const QString name = QLatin1String(option);
        if (!call.options.contains(name))
            return QDate();
        const QDate d = QDate::fromString(call.options.value(name), Qt::ISODate);
        if (!d.isValid())
            throw UsageError(QStringLiteral("%1 后面要一个日期（YYYY-MM-DD）").arg(name));
        return d;
    };
    return OpLog::logCommand(call.database(), call.key(), day("--since"), day("--until"));
}

// --copy-to URI: the file's key as a command on the file takes it; the server's password kept for that
// server, or the first line of standard input.
int copyTo(const Invocation& call)
{
    const ServerAddress server = parseServerUri(call.values.at(0));
    QString password = KeyStore::serverPassword(server);
    if (password.isNull()) {
        QTextStream input(stdin);
        password = input.readLine();
    }
    // The file is the source whatever this computer uses.
    return copyToServerCommand(call.database(), commandKey(call.database(), call.passwordFile()), server,
                               password);
}

// --copy-from --to FILE, from the server in use.
int copyFrom(const Invocation& call)
{
    if (!call.onServer())
        throw UsageError(QStringLiteral("--copy-from 要用 --server URI 指定服务器上的数据库"));
    if (!call.has("--to"))
        throw UsageError(QStringLiteral("--copy-from 要用 --to FILE 指定新文件"));
    return copyFromServerCommand(serverInUse(), call.key(), call.option("--to"), call.fileKey());
}

int importRows(const Invocation& call)
{
    ImportOptions options;
    options.kind = call.values.at(0);
    options.file = call.values.at(1);
    options.into = call.option("--into");
    options.dryRun = call.has("--dry-run");
    options.createDepartments = call.has("--create-departments");
    return importCommand(call.database(), call.key(), options);
}

struct Parsed {
    Invocation call;
    const Command* command = nullptr;
};

// A word that the parser takes for an option or a command, never for a value.
bool looksLikeOption(const QString& word)
{
    return word.startsWith(u'-') && word.size() > 1;
}

// The option at args[i], with its value; i moves past the value. Throws UsageError when it is given twice
// or its value is missing.
void takeOption(Parsed& p, const Option& option, const QStringList& args, int& i)
{
    const QString& name = args.at(i);
    if (p.call.options.contains(name))
        throw UsageError(QStringLiteral("选项 %1 只能给一次").arg(name));
    QString value;
    if (option.value) {
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty() || looksLikeOption(args.at(i + 1)))
            throw UsageError(QStringLiteral("选项 %1 后面缺少 %2").arg(name, QLatin1String(option.value)));
        value = args.at(++i);
    }
    p.call.options.insert(name, value);
}

// Options before or after the command, at most one command with its values; an option of one command only
// with it. Single-dash words (Qt's own -platform, -style ... among them) are not taken. Throws UsageError.
Parsed parse(const QStringList& args)
{
    Parsed p;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (const Option* option = find(Options, arg)) {
            takeOption(p, *option, args, i);
        } else if (const Command* command = find(Commands, arg)) {
            if (p.command == command)
                throw UsageError(QStringLiteral("命令 %1 只能给一次").arg(arg));
            if (p.command)
                throw UsageError(
                    QStringLiteral("一次只能给一个命令：%1 和 %2").arg(QLatin1String(p.command->name), arg));
            p.command = command;
        } else if (p.command && !looksLikeOption(arg)) {
            p.call.values << arg;
        } else if (arg.startsWith(u'-') && !arg.startsWith(QLatin1String("--"))) {
            throw UsageError(QStringLiteral("不认识的参数：%1（选项以“--”开头）").arg(arg));
        } else {
            throw UsageError(QStringLiteral("不认识的参数：%1").arg(arg));
        }
    }
    for (auto it = p.call.options.cbegin(); it != p.call.options.cend(); ++it) {
        const Option* option = find(Options, it.key());
        if (option->command && !(p.command && belongsTo(*option, p.command->name)))
            throw UsageError(
                QStringLiteral("选项 %1 只能和 %2 一起使用")
                    .arg(it.key(),
                         QLatin1String(option->command).toString().replace(u' ', QStringLiteral(" 或 "))));
    }
    if (p.command) {
        const QStringList names = words(p.command->values);
        const auto required =
            std::count_if(names.begin(), names.end(), [](const QString& n) { return !n.startsWith(u'['); });
        // An empty value is a mistake in the command, not a file that cannot be written.
        if (p.call.values.size() < required || p.call.values.size() > names.size() ||
            p.call.values.contains(QString()))
            throw UsageError(QStringLiteral("%1 的参数不对。用法：%2")
                                 .arg(QLatin1String(p.command->name), usageOf(*p.command)));
    }
    return p;
}

QStringList arguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

int usageFailure(const UsageError& e)
{
    printErr(QStringLiteral("brimvale: %1").arg(e.message()));
    printErr(QStringLiteral("用 brimvale --help 查看命令和选项。"));
    return 2;
}

// `--database FILE` names the file and `--server URI` the server for the commands and the window alike.
// Throws UsageError for an address that is not one, and for both given.
void applyOptions(const Invocation& call)
{
    if (call.has("--database") && call.has("--server"))
        throw UsageError(QStringLiteral("--database 和 --server 只能给一个"));
    if (call.has("--database"))
        setDatabaseFile(call.option("--database"));
    if (call.has("--server"))
        setServerAddress(parseServerUri(call.option("--server")));
}

// --labels-pdf OUT [--under ID] [--sheet 3x8|2x7|4x10] [--code qr|code128|both]. The file is only read: an
// older layout needs no upgrade for it.
int labelsPdf(const Invocation& call)
{
    const LabelSheet* sheet =
        findLabelSheet(call.options.value(QStringLiteral("--sheet"), QStringLiteral("3x8")));
    if (!sheet)
        throw UsageError(QStringLiteral("--sheet 只能是 3x8、2x7 或 4x10"));
    LabelCode code;
    if (!labelCodeOf(call.options.value(QStringLiteral("--code"), QStringLiteral("qr")), &code))
        throw UsageError(QStringLiteral("--code 只能是 qr、code128 或 both"));
    qint64 under = 0;
    if (call.has("--under")) {
        bool ok = false;
        under = call.option("--under").toLongLong(&ok);
        if (!ok || under <= 0)
            throw UsageError(QStringLiteral("--under 后面要一个目录行的 ID（正整数）"));
    }
    Connection conn;
    openCommandDatabase(conn, call.database(), call.key());
    writeLabelsPdf(&conn, call.values.at(0), under, *sheet, code);
    return 0;
}

// A command writes to standard error only its own messages: what Qt and the libraries under it would say
// there (no message bus, no runtime folder, as under cron) is not the operator's business.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
        printErr(message);
}

int runCommand(const Parsed& parsed, int& argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    std::unique_ptr<QCoreApplication> app;
    if (parsed.command->needs == Needs::FileAndGui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Brimvale"));
    // A command's writes are logged under the system's user.
    OpLog::setCommandOperator(OpLog::systemUser() + QStringLiteral("（命令行）"));
    try {
        // What a killed re-encryption or upgrade of the file left goes first, as at the window's start.
        if (parsed.command->fileOnly && !serverInUse().isEmpty())
            throw UsageError(
                QStringLiteral("%1 只能用于数据库文件，这次使用的是%2（用 --database FILE 指定文件）")
                    .arg(QLatin1String(parsed.command->name), serverInUse().display()));
        if (parsed.command->needs != Needs::Nothing)
            removeLeftoversOf(parsed.call.database());
        return parsed.command->run(parsed.call);
    } catch (const UsageError& e) {
        return usageFailure(e);
    } catch (const AppError& e) {
        printErr(QStringLiteral("brimvale: %1").arg(e.message()));
        // Said where it matters, once: the key the keyring keeps might have opened the file.
        if (dynamic_cast<const WrongKeyError*>(&e) && KeyStore::keyringSilent())
            printErr(QStringLiteral("brimvale: 系统密钥环没有应答，无法取得它保存的数据库密码。"));
        return 1;
    }
}
} // namespace

int runMain(int argc, char** argv)
{
    // Parsed before any application exists: a wrong word is a usage error also where no display is.
    Parsed parsed;
    try {
        parsed = parse(arguments(argc, argv));
        // The window asks for the password itself when the kept one does not open the file.
        if (!parsed.command && parsed.call.has("--password-file"))
            throw UsageError(QStringLiteral("选项 --password-file 只用于命令"));
        applyOptions(parsed.call);
    } catch (const UsageError& e) {
        return usageFailure(e);
    }
    if (parsed.command)
        return runCommand(parsed, argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setQuitOnLastWindowClosed(false);
    Help::installF1(&app);
    return runProgram(app);
}
