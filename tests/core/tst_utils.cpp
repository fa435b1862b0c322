#include "platform/Paths.h"
#include "tests/support/MessageBoxRecorder.h"
#include "util/MessageBox.h"
#include "util/UWgetUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

class TestUtils final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void excludeTrailingBackslashes_data();
    void excludeTrailingBackslashes();
    void applicationTitle_data();
    void applicationTitle();
    void wgetProgramPath_data();
    void wgetProgramPath();
    void defaultWgetDirFallsBackToPath();
    void showMessageBox();
};

void TestUtils::excludeTrailingBackslashes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("backslashes only") << QStringLiteral("\\\\\\") << QString();
    QTest::newRow("one trailing") << QStringLiteral(R"(C:\wget\)") << QStringLiteral(R"(C:\wget)");
    QTest::newRow("several trailing") << QStringLiteral(R"(C:\wget\\\)") << QStringLiteral(R"(C:\wget)");
    QTest::newRow("inner ones stay") << QStringLiteral(R"(a\b)") << QStringLiteral(R"(a\b)");
    QTest::newRow("drive root") << QStringLiteral(R"(C:\)") << QStringLiteral("C:");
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
    QTest::newRow("posix") << QStringLiteral("/usr/bin/Dravolt") << QStringLiteral("Dravolt");
    QTest::newRow("windows exe in capitals") << QStringLiteral(R"(C:\X\DRAVOLT.EXE)") << QStringLiteral("Dravolt");
    QTest::newRow("first letter kept") << QStringLiteral("dRAVOLT.exe") << QStringLiteral("dravolt");
    QTest::newRow("only the last extension goes") << QStringLiteral("my.App.exe") << QStringLiteral("my.app");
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
    QTest::newRow("empty is the root") << QString() << QStringLiteral("/wget");
    QTest::newRow("plain") << QStringLiteral("/opt/wget") << QStringLiteral("/opt/wget/wget");
    QTest::newRow("trailing delimiters") << QStringLiteral("/opt/wget//") << QStringLiteral("/opt/wget/wget");
    QTest::newRow("blank") << QStringLiteral("/opt/my wget") << QStringLiteral("/opt/my wget/wget");
}

void TestUtils::wgetProgramPath()
{
    QFETCH(QString, dir);
    QFETCH(QString, program);
    QCOMPARE(QString::fromStdString(platform::WgetProgramPath(dir.toStdString())), program);
}

void TestUtils::defaultWgetDirFallsBackToPath()
{
    // The test program's folder holds no wget, so the folder of the one on PATH is taken.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile fake(dir.filePath(QStringLiteral("wget")));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n");
    fake.close();
    QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray("/nonexistent:") + QFile::encodeName(dir.path()));
    const std::string found = platform::DefaultWgetDir();
    qputenv("PATH", oldPath);
    QCOMPARE(QString::fromStdString(found), dir.path());

    qputenv("PATH", QByteArray("/nonexistent"));
    const std::string none = platform::DefaultWgetDir();
    qputenv("PATH", oldPath);
    QCOMPARE(QString::fromStdString(none), QString::fromStdString(platform::ProgramFolder()));
}

void TestUtils::showMessageBox()
{
    MessageBoxRecorder boxes;
    boxes.QueueAnswer(mb::IdOk);
    QCOMPARE(ShowMessageBox("Settings are saved", mb::IconInformation), mb::IdOk);
    QCOMPARE(boxes.Count(), std::size_t {1});
    QCOMPARE(boxes.Last().caption, std::string("Pendrow"));
    QCOMPARE(boxes.Last().text, std::string("Settings are saved"));
    QCOMPARE(boxes.Last().flags, mb::IconInformation | mb::Ok);
}

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
