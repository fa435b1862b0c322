#include "gui/ui/Application.h"
#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// Given first on the command line, with the report's file after it, it runs the failing functions below
// in place of the test. The report goes to a file because Qt Test on Windows, without a console, sends it
// to the debugger.
constexpr const char* kFailuresArgument = "--failures";

QString ReadReport(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : u"(no report)"_s;
}
} // namespace

// Functions that fail inside a driven dialog, on purpose. Run in a process of their own, by the test
// below: each must end with its dialogs closed, and the next must run.
class TestModalDriverFailures final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failedCheckInTheDialog()
    {
        QDialog dialog;
        if (!DriveModal(
                &dialog, [&] { dialog.exec(); }, [] { QVERIFY2(false, "checked in the dialog"); }))
            return;
        QFAIL("the test went on after a failed check");
    }

    void failedCheckUnderABoxOverTheDialog()
    {
        // A window of its own that outlives the function, as the program's windows outlive a test.
        box_ = std::make_unique<QDialog>();
        box_->setModal(true);
        QDialog dialog;
        if (!DriveModal(
                &dialog, [&] { dialog.exec(); },
                [this] {
                    box_->show();
                    QVERIFY2(false, "checked under a box");
                }))
            return;
        QFAIL("the test went on after a failed check");
    }

    void dialogLeftOpenByTheChecks()
    {
        QDialog dialog;
        if (!DriveModal(
                &dialog, [&] { dialog.exec(); }, [] {}))
            return;
        QFAIL("a dialog left open passed");
    }

    void dialogThatNeverOpens()
    {
        QDialog dialog;
        if (!DriveModal(
                &dialog, [] {}, [] { QFAIL("checks ran without the dialog"); }))
            return;
        QFAIL("a dialog that never opened passed");
    }

    void nothingLeftOpen()
    {
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY2(!window->isVisible(), window->metaObject()->className());
    }

private:
    std::unique_ptr<QDialog> box_;
};

class TestModalDriver final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failuresInsideADialogEndItAndTheProgramGoesOn();
    void dialogOpenedLateIsDriven();
    void optionalDialogMayStayShut();
};

void TestModalDriver::failuresInsideADialogEndItAndTheProgramGoesOn()
{
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString report = dir.filePath(u"failures.txt"_s);
    QProcess failures;
    failures.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer took;
    took.start();
    failures.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFailuresArgument), report});
    QVERIFY2(failures.waitForStarted(10000), qPrintable(failures.errorString()));
    // A dialog nobody closes would keep the process until the test's own time-out.
    if (!failures.waitForFinished(30000)) {
        failures.kill();
        failures.waitForFinished(5000);
        QFAIL(qPrintable(u"still running after 30 s:\n"_s + ReadReport(report)));
    }
    const QString log = ReadReport(report);
    QVERIFY2(took.elapsed() < 20000, qPrintable(log));
    QCOMPARE(failures.exitStatus(), QProcess::NormalExit);
    // Qt Test exits with the number of functions that failed.
    QVERIFY2(failures.exitCode() == 4, qPrintable(log));
    const QList<std::pair<QString, QString>> expected = {
        {u"FAIL!  : "_s, u"failedCheckInTheDialog() 'false' returned FALSE. (checked in the dialog)"_s},
        {u"FAIL!  : "_s, u"failedCheckUnderABoxOverTheDialog() 'false' returned FALSE. (checked under a box)"_s},
        {u"FAIL!  : "_s, u"dialogLeftOpenByTheChecks() QDialog is still open after the checks made in it"_s},
        {u"FAIL!  : "_s, u"dialogThatNeverOpens() QDialog did not open"_s},
        {u"PASS   : "_s, u"nothingLeftOpen()"_s},
    };
    for (const auto& [verdict, what] : expected) {
        const QString line = verdict + u"TestModalDriverFailures::"_s + what;
        QVERIFY2(log.contains(line), qPrintable(u"missing: "_s + line + u"\n"_s + log));
    }
    // One report for each failure: the driven test returned at once.
    QVERIFY2(log.count(u"FAIL!"_s) == 4, qPrintable(log));
}

void TestModalDriver::dialogOpenedLateIsDriven()
{
    // The flow runs event loops of its own before the dialog opens, as a drop does.
    QDialog dialog;
    int result = -1;
    bool driven = false;
    QVERIFY(DriveModal(
        &dialog,
        [&] {
            QTest::qWait(100);
            result = dialog.exec();
        },
        [&] {
            driven = QApplication::activeModalWidget() == &dialog;
            dialog.accept();
        }));
    QVERIFY(driven);
    QCOMPARE(result, int(QDialog::Accepted));
}

void TestModalDriver::optionalDialogMayStayShut()
{
    QDialog dialog;
    bool driven = false;
    QVERIFY(DriveModal(
        &dialog, [] { QTest::qWait(50); }, [&] { driven = true; }, ModalOpening::Optional));
    QVERIFY(!driven);
    // The first driver's look ended with its flow: a dialog opened afterwards is not answered by it.
    QVERIFY(DriveModal(
        &dialog, [&] { dialog.exec(); }, [&] { dialog.reject(); }));
    QVERIFY(!driven);
}

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (argc > 2 && std::strcmp(argv[1], kFailuresArgument) == 0) {
        TestModalDriverFailures failures;
        return QTest::qExec(&failures,
            QStringList {QString::fromLocal8Bit(argv[0]), u"-o"_s, QString::fromLocal8Bit(argv[2]) + u",txt"_s});
    }
    TestModalDriver test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_modaldriver.moc"
