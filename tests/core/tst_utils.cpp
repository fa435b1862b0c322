/*
 * Checks string and path helpers: trimming backslashes, deriving a title, finding the wget, help,
 * download and job list locations, and reading a user-dirs text, plus the message box call. Most
 * tests are table driven: Qt Test calls the slot with the _data suffix first, then runs the test
 * slot once for each row, and QFETCH pulls the columns by name. Strings are converted from QString
 * to std::string for the call and back for the comparison, so that a failure prints readable text.
 * Tests that depend on disk or environment build a temporary folder and point PATH, HOME or the
 * XDG variables at it. A failing QVERIFY or QCOMPARE returns from the slot at once, which matters
 * wherever something has to be put back afterwards.
 */
#include "core/util/MessageBox.h"
#include "core/util/UWgetUtils.h"
#include "core/util/UserDirs.h"
#include "platform/Paths.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

class TestUtils final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds a table by name alone: the slot's own name plus _data. Rename both together,
    // or the test runs without its rows and QFETCH finds no data.
    void excludeTrailingBackslashes_data();
    void excludeTrailingBackslashes();
    void applicationTitle_data();
    void applicationTitle();
    void wgetProgramPath_data();
    void wgetProgramPath();
    void defaultWgetDirFallsBackToPath();
    void helpAndHelperFromTheProgramsFolder_data();
    void helpAndHelperFromTheProgramsFolder();
    void showMessageBox();
    void userDirFromText_data();
    void userDirFromText();
#ifndef Q_OS_WIN
    // These two declarations stand under the same condition as their definitions further down;
    // change one condition and the other must follow.
    void userDownloadFolder_data();
    void userDownloadFolder();
#endif
    void jobListFilePath_data();
    void jobListFilePath();
};

void TestUtils::excludeTrailingBackslashes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("backslashes only") << u"\\\\\\"_s << QString();
    QTest::newRow("one trailing") << QStringLiteral(R"(C:\wget\)") << QStringLiteral(R"(C:\wget)");
    QTest::newRow("several trailing") << QStringLiteral(R"(C:\wget\\\)") << QStringLiteral(R"(C:\wget)");
    QTest::newRow("inner ones stay") << QStringLiteral(R"(a\b)") << QStringLiteral(R"(a\b)");
    // A drive root gets no special treatment: "C:\" loses its backslash like any other path and
    // becomes "C:".
    QTest::newRow("drive root") << QStringLiteral(R"(C:\)") << u"C:"_s;
}

void TestUtils::excludeTrailingBackslashes()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(ExcludeTrailingBackslashes(path.toStdString())), expected);
}

void TestUtils::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("posix") << u"/usr/bin/Dravolt"_s << u"Dravolt"_s;
    // The rows are shared by all platforms, so a backslash has to count as a folder separator on
    // POSIX too. The first letter is kept as it is and the rest is lowered: "DRAVOLT.EXE" loses
    // its extension and becomes "Dravolt".
    QTest::newRow("windows exe in capitals") << QStringLiteral(R"(C:\X\DRAVOLT.EXE)") << u"Dravolt"_s;
    QTest::newRow("first letter kept") << u"dRAVOLT.exe"_s << u"dravolt"_s;
    // Only ".exe" is cut. The inner dot stays, and "App" is lowered because it isn't the first
    // letter of the name.
    QTest::newRow("only the last extension goes") << u"my.App.exe"_s << u"my.app"_s;
}

void TestUtils::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(QString::fromStdString(ApplicationTitleFromPath(path.toStdString())), title);
}

void TestUtils::wgetProgramPath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("program");
#ifdef Q_OS_WIN
    // A delimiter is put in even when the folder is empty, so the result is a path at the root and
    // not a bare program name.
    QTest::newRow("empty is the root") << QString() << u"\\wget.exe"_s;
    QTest::newRow("plain") << u"C:\\Wget"_s << u"C:\\Wget\\wget.exe"_s;
    QTest::newRow("trailing delimiters") << u"C:\\Wget\\\\"_s << u"C:\\Wget\\wget.exe"_s;
    QTest::newRow("drive root") << u"C:\\"_s << u"C:\\wget.exe"_s;
    QTest::newRow("blank") << u"C:\\my wget"_s << u"C:\\my wget\\wget.exe"_s;
#else
    QTest::newRow("empty is the root") << QString() << u"/wget"_s;
    QTest::newRow("plain") << u"/opt/wget"_s << u"/opt/wget/wget"_s;
    // The run of trailing delimiters collapses to a single one before the name: "/opt/wget//"
    // gives "/opt/wget/wget".
    QTest::newRow("trailing delimiters") << u"/opt/wget//"_s << u"/opt/wget/wget"_s;
    // The blank is kept as it is; the returned path carries no quotes or escapes.
    QTest::newRow("blank") << u"/opt/my wget"_s << u"/opt/my wget/wget"_s;
#endif
}

void TestUtils::wgetProgramPath()
{
    QFETCH(QString, dir);
    QFETCH(QString, program);
    QCOMPARE(QString::fromStdString(platform::WgetProgramPath(dir.toStdString())), program);
}

void TestUtils::defaultWgetDirFallsBackToPath()
{
#ifdef Q_OS_WIN
    // Wget for Windows is installed beside the program: its folder is taken, whatever PATH holds.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile fake(dir.filePath(u"wget.exe"_s));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.close();
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(dir.path())) + ";" + oldPath);
    // Shows that the fake can be found through PATH. Without this, the comparison below could pass
    // merely because the search had nothing to find.
    QVERIFY(!platform::FindOnPathFolder("wget.exe").empty());
    const std::string found = platform::DefaultWgetDir();
    // PATH is put back before the comparison, because a failing QCOMPARE returns at once and would
    // leave the changed value to the tests that follow.
    qputenv("PATH", oldPath);
    // Here the folder is expected with a trailing backslash, whereas the POSIX branch expects its
    // folders without a trailing slash.
    QCOMPARE(QString::fromStdString(found), QString::fromStdString(platform::ProgramFolder() + "\\"));
#else
    // The test program's folder holds no wget, so the folder of the one on PATH is taken.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file has to be executable to count as a program; its content is never run here.
    QVERIFY(WriteExecutable(dir.filePath(u"wget"_s), "#!/bin/sh\n"));

    const QByteArray oldPath = qgetenv("PATH");
    // A missing folder comes first, so the search has to step over it and go on to the second
    // entry.
    qputenv("PATH", QByteArray("/nonexistent:") + QFile::encodeName(dir.path()));
    const std::string found = platform::DefaultWgetDir();
    qputenv("PATH", oldPath);
    QCOMPARE(QString::fromStdString(found), dir.path());

    // With no wget on PATH either, the answer falls back to the program's own folder and isn't
    // empty.
    qputenv("PATH", QByteArray("/nonexistent"));
    const std::string none = platform::DefaultWgetDir();
    qputenv("PATH", oldPath);
    QCOMPARE(QString::fromStdString(none), QString::fromStdString(platform::ProgramFolder()));
#endif
}

void TestUtils::helpAndHelperFromTheProgramsFolder_data()
{
    // A tree of folders (ending in "/"), programs (ending in "*") and plain files, the program's folder in
    // it, and the help folder and helper expected, all relative to the tree's top.
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("helper");
    const QString usrHelp = u"usr/share/marlobe/help"_s;
    const QString usrHelper = u"usr/libexec/marlobe/marlobe-console"_s;
    QTest::newRow("installed") << QStringList {u"usr/bin/"_s, u"usr/share/marlobe/help/"_s, usrHelper + u'*'}
                               << u"usr/bin"_s << usrHelp << usrHelper;
    QTest::newRow("other prefix") << QStringList {u"opt/m/bin/"_s, u"opt/m/share/marlobe/help/"_s,
        u"opt/m/libexec/marlobe/marlobe-console*"_s}
                                  << u"opt/m/bin"_s << u"opt/m/share/marlobe/help"_s
                                  << u"opt/m/libexec/marlobe/marlobe-console"_s;
    QTest::newRow("build tree") << QStringList {u"build/app/help/"_s, u"build/app/marlobe-console*"_s} << u"build/app"_s
                                << u"build/app/help"_s << u"build/app/marlobe-console"_s;
    // An older installation left both in bin/; the installed places win.
    QTest::newRow("left-overs in bin") << QStringList {u"usr/bin/help/"_s, u"usr/bin/marlobe-console*"_s,
        u"usr/share/marlobe/help/"_s, usrHelper + u'*'}
                                       << u"usr/bin"_s << usrHelp << usrHelper;
    // The installed helper exists but can't be executed, so the one beside the program is taken.
    // No help folder exists in this tree, and the expected answer is then the installed place,
    // build/share/marlobe/help, although nothing is there.
    QTest::newRow("helper not executable")
        << QStringList {u"build/app/marlobe-console*"_s, u"build/libexec/marlobe/marlobe-console"_s} << u"build/app"_s
        << u"build/share/marlobe/help"_s << u"build/app/marlobe-console"_s;
    // A folder with the helper's name doesn't count as a helper, so the result is empty. Help
    // differs: its installed path is returned even when no such folder exists.
    QTest::newRow("help a file, helper a folder")
        << QStringList {u"usr/bin/"_s, u"usr/share/marlobe/help"_s, u"usr/libexec/marlobe/marlobe-console/"_s}
        << u"usr/bin"_s << usrHelp << QString();
    QTest::newRow("nothing") << QStringList {u"usr/bin/"_s} << u"usr/bin"_s << usrHelp << QString();
}

void TestUtils::helpAndHelperFromTheProgramsFolder()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps the help beside the program and has no helper");
#endif
    QFETCH(QStringList, tree);
    QFETCH(QString, programFolder);
    QFETCH(QString, help);
    QFETCH(QString, helper);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    // Each entry is taken by copy, since the "*" marker is chopped off before the name is used as
    // a path.
    for (QString entry : tree) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir(top.path()).mkpath(entry));
            continue;
        }
        const bool program = entry.endsWith(u'*');
        if (program)
            entry.chop(1);
        // The parent folders must exist before the file is written. For
        // "build/app/marlobe-console" this makes build/app, which is why such trees needn't list
        // the folder itself.
        QVERIFY(QDir(top.path()).mkpath(QFileInfo(entry).path()));
        const QString file = top.filePath(entry);
        QVERIFY(program ? WriteExecutable(file, "#!/bin/sh\n") : WriteFileBytes(file, "#!/bin/sh\n"));
    }
    const std::string folder = top.filePath(programFolder).toStdString();
    QCOMPARE(QString::fromStdString(platform::HelpFolderFrom(folder)), top.filePath(help));
    // An empty expectation means that no helper is found. It is compared as it stands, because
    // joining it to the top folder would give a path that isn't empty.
    QCOMPARE(QString::fromStdString(platform::ConsoleHelperPathFrom(folder)),
        helper.isEmpty() ? QString() : top.filePath(helper));
}

void TestUtils::showMessageBox()
{
    TMessageBoxRecorder boxes;
    // The answer is queued before the call, so that one is ready when the box is asked for. The
    // call passes only an icon, and the checks below expect the default caption and the Ok button
    // to have been added.
    boxes.QueueAnswer(mb::IdOk);
    QCOMPARE(ShowMessageBox("Settings are saved", mb::IconInformation), mb::IdOk);
    QCOMPARE(boxes.Count(), std::size_t {1});
    QCOMPARE(boxes.Last().caption, std::string("Pendrow"));
    QCOMPARE(boxes.Last().text, std::string("Settings are saved"));
    QCOMPARE(boxes.Last().flags, mb::IconInformation | mb::Ok);
}

void TestUtils::userDirFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("as xdg-user-dirs-update writes it")
        << u"# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"_s
        << u"/home/u/Downloads"_s;
    QTest::newRow("absolute") << u"XDG_DOWNLOAD_DIR=\"/srv/incoming\""_s << u"/srv/incoming"_s;
    QTest::newRow("home itself") << u"XDG_DOWNLOAD_DIR=\"$HOME\""_s << u"/home/u"_s;
    QTest::newRow("trailing slashes off")
        << u"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements//\""_s << u"/home/u/Téléchargements"_s;
    // Backslash escapes are undone after $HOME is expanded or left alone as written: \" becomes a
    // plain quote, and \$x stays the literal text $x rather than naming a variable.
    QTest::newRow("escapes and blanks inside the quotes")
        << u"XDG_DOWNLOAD_DIR=\"$HOME/my \\\"files\\\" \\$x\""_s << u"/home/u/my \"files\" $x"_s;
    QTest::newRow("unquoted, a comment after it") << u"XDG_DOWNLOAD_DIR=$HOME/dl # mine"_s << u"/home/u/dl"_s;
    QTest::newRow("single quotes") << u"XDG_DOWNLOAD_DIR='/srv/a b'"_s << u"/srv/a b"_s;
    QTest::newRow("blanks before the key, CRLF") << u"  XDG_DOWNLOAD_DIR=\"/d\"\r\n"_s << u"/d"_s;
    QTest::newRow("the last one wins") << u"XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n"_s << u"/b"_s;
    // A rejected value doesn't clear an accepted one: "/a" is kept when the later "Downloads"
    // turns out to be neither absolute nor based on $HOME.
    QTest::newRow("a relative one is ignored, the earlier stays")
        << u"XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"Downloads\"\n"_s << u"/a"_s;
    // $HOME must end where the name ends. A plain prefix replacement would turn this into
    // "/home/uX/d".
    QTest::newRow("$HOMEX is no home") << u"XDG_DOWNLOAD_DIR=\"$HOMEX/d\""_s << QString();
    QTest::newRow("commented out") << u"#XDG_DOWNLOAD_DIR=\"/a\""_s << QString();
    QTest::newRow("absent") << u"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"_s << QString();
    // The key must be followed directly by the equals sign, so neither a longer key nor a blank in
    // between matches.
    QTest::newRow("a longer key") << u"XDG_DOWNLOAD_DIRS=\"/a\""_s << QString();
    QTest::newRow("blank before the equals sign") << u"XDG_DOWNLOAD_DIR =\"/a\""_s << QString();
    QTest::newRow("unclosed quote") << u"XDG_DOWNLOAD_DIR=\"/a"_s << QString();
    QTest::newRow("empty value") << u"XDG_DOWNLOAD_DIR=\"\""_s << QString();
    QTest::newRow("empty text") << QString() << QString();
}

void TestUtils::userDirFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The home folder is passed in as "/home/u", so the rows don't depend on the environment of
    // whoever runs them.
    QCOMPARE(QString::fromStdString(UserDirFromText(text.toStdString(), "XDG_DOWNLOAD_DIR", "/home/u")), expected);
}

#ifndef Q_OS_WIN
void TestUtils::userDownloadFolder_data()
{
    QTest::addColumn<QByteArray>("userDirs"); // the user-dirs.dirs file; none when null
    QTest::addColumn<QStringList>("folders"); // made below the home folder
    QTest::addColumn<QString>("expected"); // below the home folder
    QTest::newRow("the named folder") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"_ba
                                      << QStringList {u"Fetched"_s, u"Downloads"_s} << u"/Fetched"_s;
    // A configured folder that doesn't exist is passed over in favour of Downloads.
    QTest::newRow("named but gone") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"_ba << QStringList {u"Downloads"_s}
                                    << u"/Downloads"_s;
    QTest::newRow("no file") << QByteArray() << QStringList {u"Downloads"_s} << u"/Downloads"_s;
    // With neither a configured folder nor Downloads, the home folder itself is expected, hence
    // the empty suffix.
    QTest::newRow("nothing there") << QByteArray() << QStringList() << QString();
}

void TestUtils::userDownloadFolder()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(u"conf"_s);
    // Both variables are held by named locals so that they stay set until the slot ends. They are
    // declared after the temporary home and so are destroyed before it, which means the folder
    // outlives the settings that point to it.
    const TScopedEnvironment homeSet("HOME", QFile::encodeName(home.path()));
    const TScopedEnvironment configSet("XDG_CONFIG_HOME", QFile::encodeName(config));
    QVERIFY(QDir().mkpath(config));
    // Null and empty differ here: a null array means that no file is written at all, while an
    // empty one would write an empty file.
    if (!userDirs.isNull())
        QVERIFY(WriteFileBytes(config + u"/user-dirs.dirs"_s, userDirs));
    for (const QString& folder : folders)
        QVERIFY(QDir(home.path()).mkpath(folder));
    QCOMPARE(QString::fromStdString(platform::UserDownloadFolder()), home.path() + expected);
}
#endif

void TestUtils::jobListFilePath_data()
{
    QTest::addColumn<QString>("xdg"); // "-": unset; a relative one is ignored
    QTest::addColumn<QString>("folder"); // under the temporary home
    QTest::newRow("unset") << u"-"_s << u"home/.local/share/marlobe"_s;
    QTest::newRow("relative") << u"data"_s << u"home/.local/share/marlobe"_s;
    // The "@" stands for the temporary folder, whose path isn't known when the table is built.
    // With /tmp/t as that folder, the variable becomes /tmp/t/xdg/deep and the file is expected at
    // /tmp/t/xdg/deep/marlobe/jobs.json.
    QTest::newRow("absolute") << u"@/xdg/deep"_s << u"xdg/deep/marlobe"_s;
}

void TestUtils::jobListFilePath()
{
#ifdef Q_OS_WIN
    QSKIP("Windows keeps the list beside marlobe.ini: tst_paths_win");
#else
    QFETCH(QString, xdg);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
    {
        // The home folder is named but not created. JobListFilePath has to make it and the folders
        // below it, which is what the permission checks rely on.
        const TScopedEnvironment homeSet("HOME", QFile::encodeName(dir.filePath(u"home"_s)));
        const TScopedEnvironment xdgSet("XDG_DATA_HOME",
            xdg == u"-"_s ? std::nullopt : std::optional(QFile::encodeName(QString(xdg).replace(u'@', dir.path()))));
        // The path is stored outside the block, so the scoped variables are already gone when the
        // checks run.
        path = QString::fromStdString(platform::JobListFilePath());
    }
    QCOMPARE(path, dir.filePath(folder + u"/jobs.json"_s));
    // Every folder that was made on the way is the user's alone.
    for (QString made = dir.filePath(folder); made != dir.path(); made = QFileInfo(made).path()) {
        struct stat st
        {
        };
        QVERIFY2(::stat(QFile::encodeName(made).constData(), &st) == 0, qPrintable(made));
        QVERIFY(S_ISDIR(st.st_mode));
        // The mask keeps the nine permission bits and drops the file type and the special bits, so
        // a set-group-ID bit inherited from the parent folder doesn't fail the test.
        QCOMPARE(st.st_mode & 0777U, 0700U);
    }
#endif
}

// Supplies a main function with a core application only, so no display is needed. The moc output
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
