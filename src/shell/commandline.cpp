#include "shell/commandline.h"

#include "assets/labels.h"
#include "data/admin.h"
#include "data/assetcard.h"
#include "data/buildinfo.h"
#include "data/connection.h"
#include "data/depreciationbook.h"
#include "data/errors.h"
#include "data/importcommand.h"
#include "data/keycommands.h"
#include "data/oplog.h"
#include "data/overdueloans.h"
#include "data/reminders.h"
#include "data/schemaversion.h"
#include "data/settings.h"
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
    QHash<QString, QString> options; // by option name, as given before the command
    QStringList values;              // the command's own values
    // The file the command works on: `--database FILE`, or the program's own database.
    QString database() const { return databasePath(); }
    // The database password: the password file's, or from where the program keeps it for the file (the
    // default one last).
    QString key() const { return commandKey(database(), passwordFile()); }
    QString passwordFile() const { return options.value(QStringLiteral("--password-file")); }
};

// Painting (PDF output) needs a GUI application; it then runs on the offscreen platform.
enum class Needs { Core, Gui };

struct Option {
    const char* name;
    const char* value;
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
};

int help(const Invocation&);
int labelsPdf(const Invocation& call);
int overdue(const Invocation& call);
int reminders(const Invocation& call);
int operationLog(const Invocation& call);

// Options, given before the command (the window accepts them too); an option of one command may also
// follow it among its values.
const Option Options[] = {
    {"--database", "FILE", "使用指定的数据库文件，而不是程序自己的数据库文件"},
    {"--password-file", "FILE", "数据库密码取自 FILE 的第一行（密码不接受写在命令行上）"},
    {"--under", "ID", "只要这个目录行（大类、小类或资产的 ID）下面的资产", "--labels-pdf"},
    {"--sheet", "3x8|2x7|4x10", "标签纸：A4 3×8（70×37 毫米，默认）、2×7（99.1×38.1 毫米）或 4×10（48.5×25.4 毫米）",
     "--labels-pdf"},
    {"--code", "qr|code128|both", "条码：二维码（默认）、Code 128 或两者", "--labels-pdf"},
    {"--within", "DAYS", "也列出 DAYS 天内（含今天）到期的借用记录；用于 --reminders 时代替数据库里的提醒提前天数",
     "--overdue --reminders"},
    {"--since", "YYYY-MM-DD", "只列出这一天起的操作日志", "--log"},
    {"--until", "YYYY-MM-DD", "只列出到这一天为止的操作日志", "--log"},
};

// The commands. To add one, add a row: its name, the values it takes, its line in --help, the
// application it needs and the function that runs it. The function returns the exit status (0 done,
// 1 refused or failed) and may throw AppError (reported on standard error, status 1) or UsageError
// (status 2); the number of values is checked before it runs.
const Command Commands[] = {
    {"--help", "", "列出命令和选项", Needs::Core, help},
    {"--version", "", "显示程序的版本和它写入的数据库结构版本", Needs::Core,
     [](const Invocation&) {
         printOut(QStringLiteral("Brimvale %1").arg(programVersion()));
         printOut(QStringLiteral("数据库结构版本：%1").arg(latestSchemaVersion()));
         return 0;
     }},
    {"--check", "", "以只读方式检查数据库文件：结构版本、是否需要升级、完整性和各表行数", Needs::Core,
     [](const Invocation& call) { return checkCommand(call.database(), call.key()); }},
    {"--upgrade", "", "把数据库文件升级到最新结构版本（升级前在旁边保存一份副本）", Needs::Core,
     [](const Invocation& call) { return upgradeCommand(call.database(), call.key()); }},
    {"--backup", "TARGET", "把数据库备份到 TARGET（经过检查、加密的副本）", Needs::Core,
     [](const Invocation& call) { return backupCommand(call.database(), call.values.at(0), call.key()); }},
    {"--change-password", "", "从标准输入读取原密码和新密码（各一行），把数据库文件重新加密；程序自己的数据库的新密码由程序保存", Needs::Core,
     [](const Invocation& call) {
         QTextStream input(stdin);
         // Only the program's own database has its key kept; another file's is the caller's business.
         return changePasswordCommand(call.database(), !call.options.contains(QStringLiteral("--database")),
                                      call.passwordFile(), input);
     }},
    {"--labels-pdf", "OUT", "把资产标签写入 PDF 文件 OUT（全部资产，或 --under 下面的资产）", Needs::Gui, labelsPdf},
    {"--overdue", "", "把逾期未还的借用记录按 CSV（UTF-8）写到标准输出，逾期最久的在前（或加 --within）", Needs::Core,
     overdue},
    {"--card", "ASSET_NUMBER", "把编号为 ASSET_NUMBER 的资产的全部经历（资产卡片）按 CSV（UTF-8）写到标准输出，最早的在前",
     Needs::Core,
     [](const Invocation& call) { return AssetCard::cardCommand(call.database(), call.key(), call.values.at(0)); }},
    {"--depreciation", "YYYY-MM [--book]",
     "把 YYYY-MM 已计提的折旧按 CSV（UTF-8）写到标准输出，未计提时退出状态为 1；加 --book 先计提这个月（只能是上次计提后的下一个月）",
     Needs::Core,
     [](const Invocation& call) {
         const bool book = call.values.size() == 2;
         if (book && call.values.at(1) != u"--book")
             throw UsageError(QStringLiteral("--depreciation 后面只能跟 --book"));
         return Depreciation::depreciationCommand(call.database(), call.key(), call.values.at(0), book);
     }},
    {"--reminders", "", "把提醒（逾期未还、保修到期、保养到期、库存不足）按 CSV（UTF-8）写到标准输出，最紧急的在前",
     Needs::Core, reminders},
    {"--import", "assets|employees FILE [--into] [PREFIX|DEPARTMENT] [--dry-run] [--create-departments]",
     "从 Excel 或 CSV 文件导入资产（到编号前缀为 PREFIX 的小类）或员工（没有部门的行到部门 DEPARTMENT），"
     "全部导入或一行也不写；--dry-run 只检查；--create-departments 先新建员工行里缺少的部门",
     Needs::Core, [](const Invocation& call) { return importCommand(call.database(), call.key(), call.values); }},
    {"--log", "", "把操作日志按 CSV（UTF-8）写到标准输出，每个改动的字段一行（可加 --since、--until）", Needs::Core,
     operationLog},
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

QString usageOf(const Command& command)
{
    return QStringLiteral("brimvale [选项] %1 %2")
        .arg(QLatin1String(command.name), QString::fromUtf8(command.values))
        .trimmed();
}

int help(const Invocation&)
{
    printOut(QStringLiteral("用法：brimvale [选项] [命令]"));
    printOut(QStringLiteral("不带命令时打开程序窗口。"));
    printOut(QStringLiteral("选项："));
    for (const Option& o : Options)
        printOut(QStringLiteral("  %1 %2\n      %3%4")
                     .arg(QLatin1String(o.name), QLatin1String(o.value), QString::fromUtf8(o.help),
                          o.command ? QStringLiteral("（用于 %1）").arg(QLatin1String(o.command)) : QString()));
    printOut(QStringLiteral("命令："));
    for (const Command& c : Commands)
        printOut(QStringLiteral("  %1\n      %2")
                     .arg(QString(QLatin1String(c.name) + u' ' + QLatin1String(c.values)).trimmed(),
                          QString::fromUtf8(c.help)));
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

struct Parsed {
    Invocation call;
    const Command* command = nullptr;
};

// The option at args[i] with its value; i moves past the value. Throws UsageError when it is missing.
void takeOption(Parsed& p, const Option& option, const QStringList& args, int& i)
{
    if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
        throw UsageError(QStringLiteral("选项 %1 后面缺少 %2").arg(args.at(i), QLatin1String(option.value)));
    p.call.options.insert(args.at(i), args.at(i + 1));
    ++i;
}

// An option of one command given without it.
void checkCommandOptions(const Parsed& p)
{
    for (auto it = p.call.options.cbegin(); it != p.call.options.cend(); ++it) {
        const Option* option = find(Options, it.key());
        if (option->command && !(p.command && belongsTo(*option, p.command->name)))
            throw UsageError(
                QStringLiteral("选项 %1 只能和 %2 一起使用").arg(it.key(), QLatin1String(option->command)));
    }
}

// Options first, then at most one command with its values (and its own options). Throws UsageError.
Parsed parse(const QStringList& args)
{
    Parsed p;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (const Option* option = find(Options, arg)) {
            takeOption(p, *option, args, i);
        } else if (const Command* command = find(Commands, arg)) {
            p.command = command;
            for (int k = i + 1; k < args.size(); ++k) {
                const Option* own = find(Options, args.at(k));
                if (own && belongsTo(*own, command->name))
                    takeOption(p, *own, args, k);
                else
                    p.call.values << args.at(k);
            }
            checkCommandOptions(p);
            const QStringList names = words(command->values);
            const auto required = std::count_if(names.begin(), names.end(),
                                                [](const QString& n) { return !n.startsWith(u'['); });
            // An empty value is a mistake in the command, not a file that cannot be written.
            if (p.call.values.size() < required || p.call.values.size() > names.size() || p.call.values.contains(QString()))
                throw UsageError(QStringLiteral("%1 的参数不对。用法：%2").arg(arg, usageOf(*command)));
            return p;
        } else {
            throw UsageError(QStringLiteral("不认识的参数：%1").arg(arg));
        }
    }
    checkCommandOptions(p);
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

// `--database FILE` names the file for the commands and the window alike.
void applyOptions(const Invocation& call)
{
    if (call.options.contains(QStringLiteral("--database")))
        setDatabaseFile(call.options.value(QStringLiteral("--database")));
}

// --labels-pdf OUT [--under ID] [--sheet 3x8|2x7|4x10] [--code qr|code128|both]. The file is only read: an
// older layout needs no upgrade for it.
int labelsPdf(const Invocation& call)
{
    const LabelSheet* sheet = findLabelSheet(call.options.value(QStringLiteral("--sheet"), QStringLiteral("3x8")));
    if (!sheet)
        throw UsageError(QStringLiteral("--sheet 只能是 3x8、2x7 或 4x10"));
    LabelCode code;
    if (!labelCodeOf(call.options.value(QStringLiteral("--code"), QStringLiteral("qr")), &code))
        throw UsageError(QStringLiteral("--code 只能是 qr、code128 或 both"));
    qint64 under = 0;
    if (call.options.contains(QStringLiteral("--under"))) {
        bool ok = false;
        under = call.options.value(QStringLiteral("--under")).toLongLong(&ok);
        if (!ok || under <= 0)
            throw UsageError(QStringLiteral("--under 后面要一个目录行的 ID（正整数）"));
    }
    Connection conn;
    conn.open(call.database(), call.key());
    writeLabelsPdf(&conn, call.values.at(0), under, *sheet, code);
    return 0;
}

int runCommand(const Parsed& parsed, int& argc, char** argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (parsed.command->needs == Needs::Gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Brimvale"));
    applyOptions(parsed.call);
    // A command's writes are logged under the system's user.
    OpLog::setCommandOperator(QStringLiteral("%1（命令行）").arg(qEnvironmentVariable("USER")));
    try {
        return parsed.command->run(parsed.call);
    } catch (const UsageError& e) {
        return usageFailure(e);
    } catch (const AppError& e) {
        printErr(QStringLiteral("brimvale: %1").arg(e.message()));
        return 1;
    }
}
} // namespace

int runMain(int argc, char** argv)
{
    try {
        const Parsed parsed = parse(arguments(argc, argv));
        if (parsed.command)
            return runCommand(parsed, argc, argv);
    } catch (const UsageError& e) {
        // Qt's own options (-platform, -style ...) are for the window; the application takes them out.
        bool qtOptions = false;
        for (int i = 1; i < argc; ++i)
            qtOptions = qtOptions || (argv[i][0] == '-' && argv[i][1] != '-');
        if (!qtOptions)
            return usageFailure(e);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brimvale"));
    QApplication::setQuitOnLastWindowClosed(false);
    Parsed parsed;
    try {
        parsed = parse(QCoreApplication::arguments().mid(1));
        if (parsed.command)
            throw UsageError(QStringLiteral("命令 %1 不能和窗口程序的选项一起使用")
                                 .arg(QLatin1String(parsed.command->name)));
        // The window asks for the password itself when the kept one does not open the file.
        if (parsed.call.options.contains(QStringLiteral("--password-file")))
            throw UsageError(QStringLiteral("选项 --password-file 只用于命令"));
    } catch (const UsageError& e) {
        return usageFailure(e);
    }
    applyOptions(parsed.call);
    return runProgram(app);
}
