// The installed program: the files an install puts in place, the database in the user's folder, the package.
#include "fixture.h"

#include "data/connection.h"
#include "data/settings.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

// Installs the built program into a temporary prefix and checks that tree: which files it holds,
// how the program starts from it and whether its manual page agrees with its help text. The Debian
// package comes from the build directory through CPack instead, and package() makes it when a test
// first asks. Qt Test calls initTestCase() ahead of the tests and runs none of them if it fails,
// so they can rely on a complete prefix. Both temporary directories are members, so they outlast
// the single tests and are removed with the object.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installPutsOnlyTheProgramsFiles();
    void firstStartCopiesTheTemplateAndSecondKeepsTheData();
    void packageListsItsDependencies();
    void packagePassesLintian();
    void manualPageDocumentsTheCommandLine();

private:
    // The Debian package, built once for the tests that look at it.
    QString package();

    QTemporaryDir m_prefix;
    // CPack's output directory, kept apart from m_prefix so that the exact file list checked there
    // is not disturbed.
    QTemporaryDir m_packageDir;
    // Empty until a package has been built, so a failed build is not remembered and the next
    // caller tries again.
    QString m_deb;
};

namespace {
// Waits up to four minutes for the program and returns its standard output and error as one text,
// which lets a failing test print the whole log.
QString run(const QString& program, const QStringList& args, int* status = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(240000);
    // An exit code means nothing after a crash, so -1 stands for that case.
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

// Starts the installed program with an empty home, waits until it has the database open, then ends it.
bool startInstalledOnce(const QString& program, const QString& home, const QString& database)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // Without this variable the data folder falls back to .local/share under HOME, which is where
    // the caller expects the database. An inherited value would lead the program out of the
    // temporary home.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // Qt's offscreen platform needs no display, so the test also runs on a machine without a
    // desktop.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {});
    if (!p.waitForStarted())
        return false;
    bool opened = false;
    // At most 200 rounds of 50 ms, about ten seconds, and fewer if the program ends by itself.
    for (int i = 0; i < 200 && !opened && p.state() == QProcess::Running; ++i) {
        // qWait() keeps the event loop running, which is how p.state() comes to show that the
        // process has ended.
        QTest::qWait(50);
        opened = processHoldsOpen(p.processId(), database);
    }
    // The program gets no chance to shut down in order, so whatever the caller checks must already
    // be on disk. Waiting for its end ensures that it no longer holds the database when the caller
    // reads it.
    p.kill();
    p.waitForFinished();
    return opened;
}
} // namespace

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    int status = 0;
    // The explicit prefix overrides the configured one, so the system's own directories stay
    // untouched.
    const QString out = run(QStringLiteral(BRIMVALE_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(BRIMVALE_BUILD_DIR),
                             QStringLiteral("--prefix"), m_prefix.path()},
                            &status);
    QVERIFY2(status == 0, qPrintable(out));
}

void TestInstall::installPutsOnlyTheProgramsFiles()
{
    QStringList files;
    QStringList guide;
    QDirIterator it(m_prefix.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(m_prefix.path()).relativeFilePath(it.next());
        (file.startsWith(QStringLiteral("share/brimvale/guide/")) ? guide : files) << file;
    }
    // QDirIterator promises no order, while the expected list below is written in sorted order.
    files.sort();
    // The user guide beside the template, where the help window finds it: its pages and pictures.
    QVERIFY(guide.contains(QStringLiteral("share/brimvale/guide/index.html")));
    // Counts the numbered pages: 03-assets.html would match, index.html would not, nor would a
    // name with a second hyphen or a digit after the first one.
    QCOMPARE(guide.filter(QRegularExpression(QStringLiteral("/[0-9][0-9]-[a-z]+\\.html$"))).size(), 16);
    for (const QString& file : std::as_const(guide))
        QVERIFY2(file.endsWith(QStringLiteral(".html")) || file.endsWith(QStringLiteral(".png")),
                 qPrintable(file));
    // The whole list is compared, so an extra file fails as surely as a missing one. A newly
    // installed file has to be added here at its sorted place.
    QCOMPARE(files, QStringList({QStringLiteral("bin/brimvale"),
                                 QStringLiteral("share/applications/brimvale.desktop"),
                                 QStringLiteral("share/brimvale/InitsDll"),
                                 QStringLiteral("share/doc/brimvale/changelog.gz"),
                                 QStringLiteral("share/doc/brimvale/copyright"),
                                 QStringLiteral("share/icons/hicolor/scalable/apps/brimvale.svg"),
                                 QStringLiteral("share/man/man1/brimvale.1.gz")}));
    QVERIFY(QFileInfo(m_prefix.filePath(QStringLiteral("bin/brimvale"))).isExecutable());
    QCOMPARE(fileBytes(m_prefix.filePath(QStringLiteral("share/brimvale/InitsDll"))),
             fileBytes(QStringLiteral(BRIMVALE_TEMPLATE)));

    const QString desktop = QString::fromUtf8(
        fileBytes(m_prefix.filePath(QStringLiteral("share/applications/brimvale.desktop"))));
    const QStringList lines = desktop.split(u'\n');
    // Whole lines are compared, so an Exec line with an added argument would fail.
    for (const char* line : {"[Desktop Entry]", "Type=Application", "Name=Brimvale", "Exec=brimvale",
                             "Icon=brimvale", "Categories=Office;"})
        QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
    QVERIFY(desktop.contains(QStringLiteral("Name[zh_CN]=")));
    QVERIFY(desktop.contains(QStringLiteral("Comment[zh_CN]=")));
    QVERIFY(fileBytes(m_prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/brimvale.svg")))
                .contains("<svg"));
}

void TestInstall::firstStartCopiesTheTemplateAndSecondKeepsTheData()
{
    QTemporaryDir home;
    const QString program = m_prefix.filePath(QStringLiteral("bin/brimvale"));
    const QString database = home.filePath(QStringLiteral(".local/share/Brimvale/quenmoor.DLL"));
    QVERIFY(!QFileInfo::exists(database));

    QVERIFY(startInstalledOnce(program, home.path(), database));
    // Equal bytes show more than the copy: starting the program and opening the database must not
    // change the file.
    QCOMPARE(fileBytes(database), fileBytes(m_prefix.filePath(QStringLiteral("share/brimvale/InitsDll"))));
    QVERIFY(!QFileInfo::exists(m_prefix.filePath(QStringLiteral("bin/quenmoor.DLL"))));
    // Masks out the owner and group bits. Other users must have neither read nor write access.
    QCOMPARE(QFileInfo(database).permissions() & (QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    {
        // The block ends this connection's life before the program starts again.
        Connection conn;
        conn.open(database, defaultDatabasePassword());
        conn.exec(QStringLiteral("insert into combounit (name, type) values (?, 1)"), {QStringLiteral("台")});
    }
    QVERIFY(startInstalledOnce(program, home.path(), database));
    Connection conn;
    conn.open(database, defaultDatabasePassword());
    Dataset q(&conn);
    q.open(QStringLiteral("select count(*) from combounit where name = ?"), {QStringLiteral("台")});
    // A second copy of the template over the database would give 0, and a template that already
    // held this unit would give 2.
    QCOMPARE(q.valueAt(0, 0).toInt(), 1);
}

QString TestInstall::package()
{
    if (!m_deb.isEmpty())
        return m_deb;
    int status = 0;
    const QString log = run(QStringLiteral(BRIMVALE_CPACK),
                            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                             QStringLiteral(BRIMVALE_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                             m_packageDir.path()},
                            &status);
    // QVERIFY cannot be used in a function that returns a value, so a failure is only logged here.
    // The callers' check for an empty path turns it into a test failure.
    if (status != 0)
        qWarning("%s", qPrintable(log));
    const QStringList debs = QDir(m_packageDir.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // With no package or several, m_deb stays empty rather than naming an arbitrary one.
    if (debs.size() == 1)
        m_deb = QDir(m_packageDir.path()).filePath(debs.first());
    return m_deb;
}

void TestInstall::packageListsItsDependencies()
{
    const QString deb = package();
    QVERIFY(!deb.isEmpty());
    int status = 0;
    const QString info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb}, &status);
    QCOMPARE(status, 0);
    QString depends;
    for (const QString& line : info.split(u'\n')) {
        // dpkg-deb indents the control fields, hence the trimming. Matching at the start keeps
        // Pre-Depends out.
        if (line.trimmed().startsWith(QStringLiteral("Depends:")))
            depends = line;
    }
    // Looks for substrings, so a version bound or a suffix such as t64 after the name is accepted.
    for (const char* package :
         {"libqt6widgets6", "libqt6printsupport6", "qt6-qpa-plugins", "libsqlcipher0", "libssl3",
          "fonts-noto-cjk", "fonts-arphic-uming", "fonts-wqy-zenhei", "qt6-translations-l10n"})
        QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(package + (": " + depends)));

    const QString contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}, &status);
    QCOMPARE(status, 0);
    for (const char* path :
         {"./usr/bin/brimvale", "./usr/share/brimvale/InitsDll", "./usr/share/applications/brimvale.desktop",
          "./usr/share/icons/hicolor/scalable/apps/brimvale.svg", "./usr/share/man/man1/brimvale.1.gz",
          "./usr/share/doc/brimvale/copyright", "./usr/share/doc/brimvale/changelog.gz"})
        QVERIFY2(contents.contains(QLatin1String(path)), path);

    // The changelog's latest entry is the packaged version.
    const QString version =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Version")}).trimmed();
    QTemporaryDir unpacked;
    // The comma operator runs the command first and then yields the status it has just set. The
    // extra parentheses keep the macro from splitting the expression at that comma.
    QCOMPARE((run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, unpacked.path()}, &status), status),
             0);
    const QString changelog = run(
        QStringLiteral("gzip"),
        {QStringLiteral("-dc"), unpacked.filePath(QStringLiteral("usr/share/doc/brimvale/changelog.gz"))});
    // The closing bracket and space make the match cover the whole version, so a longer one with
    // the same beginning fails.
    QVERIFY2(changelog.startsWith(QStringLiteral("brimvale (%1) ").arg(version)),
             qPrintable(version + u'\n' + changelog));
}

void TestInstall::packagePassesLintian()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        QSKIP("lintian is not installed, so the package was not checked (scripts/setup.sh installs it)");
    const QString deb = package();
    QVERIFY(!deb.isEmpty());
    int status = 0;
    // Errors and warnings fail; notes for information do not.
    const QString report =
        run(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb}, &status);
    QStringList findings;
    for (const QString& line : report.split(u'\n'))
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")))
            findings << line;
    // The status also catches a lintian run that failed without printing a finding.
    QVERIFY2(status == 0 && findings.isEmpty(), qPrintable(report));
}

void TestInstall::manualPageDocumentsTheCommandLine()
{
    // As installed, read by man itself: no formatting complaint, and an entry for every command and option
    // that --help lists, headed by the same synopsis, and for nothing else.
    const QString page = m_prefix.filePath(QStringLiteral("share/man/man1/brimvale.1.gz"));
    // Not started through run(), because the warnings on standard error must stay apart from the
    // page's text.
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("250")); // no synopsis broken over two lines
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));     // plain ASCII hyphens
    man.setProcessEnvironment(env);
    man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), page});
    QVERIFY(man.waitForFinished(60000));
    const QString text = QString::fromLocal8Bit(man.readAllStandardOutput());
    const QString warnings = QString::fromLocal8Bit(man.readAllStandardError());
    QCOMPARE(man.exitCode(), 0);
    QVERIFY2(warnings.trimmed().isEmpty(), qPrintable(warnings));
    QVERIFY2(text.contains(QStringLiteral("brimvale - asset and personnel register")), qPrintable(text));
    for (const char* section : {"SYNOPSIS", "OPTIONS", "COMMANDS", "EXIT STATUS", "FILES"})
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(section)),
                                                  QRegularExpression::MultilineOption)),
                 section);
    // The entries' heads: a line of their own at the section's indent.
    const QString entries =
        text.section(QStringLiteral("\nOPTIONS\n"), 1).section(QStringLiteral("\nEXIT STATUS\n"), 0, 0);
    // The text searched runs from OPTIONS to EXIT STATUS, so the COMMANDS section must lie between
    // them for its entries to count.
    QStringList documented;
    for (const QString& line : entries.split(u'\n'))
        if (line.startsWith(QLatin1String("       --")))
            documented << line.trimmed();
    const ProgramRun help = runBrimvale({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    QStringList listed;
    // Two to four spaces, then the entry: "  --within DAYS" yields "--within DAYS". Everything up
    // to the line's end is captured, so a description on the same line would become part of the
    // head.
    static const QRegularExpression head(QStringLiteral("^ {2,4}(--\\S.*)$"));
    for (const QString& line : help.out.split(u'\n'))
        if (const QRegularExpressionMatch m = head.match(line); m.hasMatch())
            listed << m.captured(1);
    // Two known entries prove that the pattern still fits the help text. Otherwise two empty lists
    // would compare as equal.
    QVERIFY(listed.contains(QStringLiteral("--overdue [--within DAYS]")));
    QVERIFY(listed.contains(QStringLiteral("--within DAYS")));
    // An option of two commands is listed under each, and has one entry.
    documented.removeDuplicates();
    listed.removeDuplicates();
    // Sorting leaves the page and the help text free to order their entries differently.
    documented.sort();
    listed.sort();
    QCOMPARE(documented, listed);
}

BRIMVALE_TEST_MAIN(TestInstall)
#include "test_install.moc"
