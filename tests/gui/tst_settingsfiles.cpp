// What the options dialog does to Wget's settings file whatever stands at its path, and that no moment of
// a Save, not even a kill, leaves a file that the real GNU Wget refuses. The dialog runs in options_probe,
// a process of its own, so that it can run as an unprivileged user and be killed.

#include "tests/support/GuiTestMain.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

enum Kind
{
    Regular,
    Symlink,
    DanglingSymlink,
    Fifo,
    Device,
    Folder,
    ReadOnly,
    Unreadable
};

const QByteArray kOld = "tries = 3\n";
const QByteArray kAdded = "use_proxy=On\nproxy_passwd=secret\npassive_ftp=on\npasswd=anonymous@example.com\n"
                          "login=anonymous\n";
constexpr char kUnchanged[] = "<unchanged>";

struct TStat
{
    mode_t Type = 0;
    unsigned Mode = 0;
    dev_t Rdev = 0;
};

TStat LstatOf(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_mode & S_IFMT, info.st_mode & 07777U, info.st_rdev};
}

QStringList BoxesOf(const QStringList& output)
{
    QStringList boxes;
    for (const QString& line : output)
        if (line.startsWith(u"box: "_s))
            boxes.append(line.mid(5));
    return boxes;
}

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The setpriv call that drops root, or nothing when the test does not run as root (it is unprivileged already).
QStringList Unprivileged()
{
    if (::geteuid() != 0)
        return {};
    return {u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s};
}

// The user and group of an account, or nothing when there is none.
std::optional<std::pair<uid_t, gid_t>> AccountOf(const char* name)
{
    const passwd* entry = ::getpwnam(name);
    if (entry == nullptr)
        return std::nullopt;
    return std::pair {entry->pw_uid, entry->pw_gid};
}

// A port on which nothing listens, so that Wget reads its settings, fails to connect and ends at once.
quint16 ClosedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 9;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestSettingsFiles final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fileKinds_data();
    void fileKinds();
    void linkInSharedFolder_data();
    void linkInSharedFolder();
    void killedSaveLeavesOldOrNewFile();
    void wgetRunningDuringSavesSeesNoSyntaxError();

private:
    // Runs the probe to its end; its output lines, or a failure when it does not end in time.
    QStringList RunProbe(const QStringList& args, bool asNobody, int timeoutMs = 20000);
    QProcessEnvironment ProbeEnvironment() const;
    // Runs the real Wget on the settings file; its exit code and output.
    std::pair<int, QByteArray> RunWget();

    std::unique_ptr<QTemporaryDir> home_;
    QString wgetrc_;
    QString wget_;
    quint16 port_ = 0;
};

void TestSettingsFiles::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    // The unprivileged user must be able to work in it.
    QVERIFY(::chmod(QFile::encodeName(home_->path()).constData(), 0777) == 0);
    QVERIFY(QDir(home_->path()).mkdir(u"config"_s));
    QVERIFY(::chmod(QFile::encodeName(home_->filePath(u"config"_s)).constData(), 0777) == 0);
    wgetrc_ = home_->filePath(u"wgetrc"_s);
    wget_ = QStandardPaths::findExecutable(u"wget"_s);
    port_ = ClosedPort();
}

void TestSettingsFiles::cleanup()
{
    home_.reset();
}

QProcessEnvironment TestSettingsFiles::ProbeEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"WGETRC"_s, wgetrc_);
    env.insert(u"HOME"_s, home_->path());
    env.insert(u"XDG_CONFIG_HOME"_s, home_->filePath(u"config"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return env;
}

QStringList TestSettingsFiles::RunProbe(const QStringList& args, bool asNobody, int timeoutMs)
{
    QProcess probe;
    probe.setProcessEnvironment(ProbeEnvironment());
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList drop = asNobody ? Unprivileged() : QStringList();
    if (drop.isEmpty())
        probe.start(QStringLiteral(OPTIONS_PROBE), args);
    else
        probe.start(u"setpriv"_s, drop + QStringList {QStringLiteral(OPTIONS_PROBE)} + args);
    if (!probe.waitForFinished(timeoutMs)) {
        probe.kill();
        probe.waitForFinished();
        return {u"<did not end>"_s};
    }
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return {u"<failed>"_s};
    return QString::fromUtf8(probe.readAllStandardOutput()).split('\n'_L1, Qt::SkipEmptyParts);
}

std::pair<int, QByteArray> TestSettingsFiles::RunWget()
{
    QProcess wget;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"WGETRC"_s, wgetrc_);
    wget.setProcessEnvironment(env);
    wget.setProcessChannelMode(QProcess::MergedChannels);
    wget.start(wget_, {u"--debug"_s, u"--tries=1"_s, u"-O"_s, u"/dev/null"_s, u"http://127.0.0.1:%1/"_s.arg(port_)});
    if (!wget.waitForFinished(20000)) {
        wget.kill();
        wget.waitForFinished();
        return {-1, "<did not end>"};
    }
    return {wget.exitCode(), wget.readAll()};
}

void TestSettingsFiles::fileKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QString>("startBox"); // the box start-up shows, if any
    QTest::addColumn<QString>("saveBox"); // the first box of Save
    QTest::addColumn<QByteArray>("saved"); // what the file (a link's target) holds after Save
    QTest::addColumn<int>("savedMode");

    const QString saved = u"Settings are saved"_s;
    const QString notRegular = u"Unable to write to %1 (%1 is not a regular file)."_s;
    const QString denied = u"Unable to write to %1 (Permission denied)."_s;
    // A file that gives a password is made readable by its owner only, whatever it was.
    QTest::newRow("regular file 0644") << int(Regular) << false << QString() << saved << kOld + kAdded << 0600;
    QTest::newRow("symlink to a file") << int(Symlink) << false << QString() << saved << kOld + kAdded << 0600;
    QTest::newRow("dangling symlink") << int(DanglingSymlink) << false << QString() << saved << kAdded << 0600;
    QTest::newRow("FIFO") << int(Fifo) << false << QString() << notRegular << QByteArray(kUnchanged) << 0644;
    QTest::newRow("device node") << int(Device) << false << QString() << notRegular << QByteArray(kUnchanged) << 0666;
    QTest::newRow("folder") << int(Folder) << false << QString() << notRegular << QByteArray(kUnchanged) << 0755;
    QTest::newRow("read-only file, unprivileged")
        << int(ReadOnly) << true << QString() << denied << QByteArray(kUnchanged) << 0444;
    QTest::newRow("unreadable file, unprivileged")
        << int(Unreadable) << true << u"Cannot open file %1 (Permission denied)."_s << denied << QByteArray(kUnchanged)
        << 0;
}

void TestSettingsFiles::fileKinds()
{
    QFETCH(int, kind);
    QFETCH(bool, asNobody);
    QFETCH(QString, startBox);
    QFETCH(QString, saveBox);
    QFETCH(QByteArray, saved);
    QFETCH(int, savedMode);

    if (asNobody && ::geteuid() == 0 && QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
        QSKIP("setpriv is needed to run as an unprivileged user");
    const QString real = home_->filePath(u"real"_s);
    const QByteArray path = QFile::encodeName(wgetrc_);
    switch (kind) {
    case Regular:
    case ReadOnly:
    case Unreadable:
        QVERIFY(WriteFileBytes(wgetrc_, kOld));
        QVERIFY(::chmod(path.constData(), kind == Regular ? 0644 : kind == ReadOnly ? 0444 : 0) == 0);
        break;
    case Symlink:
        QVERIFY(WriteFileBytes(real, kOld));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0644) == 0);
        QVERIFY(QFile::link(real, wgetrc_));
        break;
    case DanglingSymlink:
        QVERIFY(QFile::link(u"real"_s, wgetrc_));
        break;
    case Fifo:
        QVERIFY(::mkfifo(path.constData(), 0644) == 0);
        break;
    case Device:
        // A copy of /dev/null; the test never touches /dev itself.
        if (::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("this user cannot make a device node");
        QVERIFY(::chmod(path.constData(), 0666) == 0);
        break;
    case Folder:
        QVERIFY(QDir().mkdir(wgetrc_));
        QVERIFY(::chmod(path.constData(), 0755) == 0);
        break;
    }
    const TStat before = LstatOf(wgetrc_);
    const QString target = kind == Symlink || kind == DanglingSymlink ? real : wgetrc_;
    const auto contents
        = [&] { return kind == Folder || kind == Fifo || kind == Device ? QByteArray() : FileBytes(target); };
    const QByteArray old = contents();
    const QStringList entries = EntriesOf(home_->path());

    // Start-up reads only, and never waits on what it finds: opening a FIFO for reading would block for
    // good, so a probe that does not end by itself reads "<did not end>" here.
    const QStringList started = RunProbe({u"start"_s}, asNobody, 10000);
    const QStringList created = started.filter(QRegularExpression(u"^created \\d+$"_s));
    QVERIFY2(created.size() == 1, qPrintable(started.join('|'_L1)));
    QCOMPARE(BoxesOf(started), startBox.isEmpty() ? QStringList() : QStringList {startBox.arg(wgetrc_)});
    QCOMPARE(LstatOf(wgetrc_).Type, before.Type);
    QCOMPARE(LstatOf(wgetrc_).Mode, before.Mode);
    QCOMPARE(contents(), old);
    QCOMPARE(EntriesOf(home_->path()), entries);

    const QStringList savedOutput = RunProbe({u"save"_s, u"secret"_s}, asNobody, 10000);
    QStringList saveBoxes = BoxesOf(savedOutput);
    if (!startBox.isEmpty())
        saveBoxes.removeFirst();
    QCOMPARE(saveBoxes.mid(0, 1), QStringList {QString(saveBox).replace(u"%1"_s, wgetrc_)});
    // The path keeps its kind: a link stays a link, a device stays the same device.
    QCOMPARE(LstatOf(wgetrc_).Type, before.Type);
    QCOMPARE(LstatOf(wgetrc_).Rdev, before.Rdev);
    QCOMPARE(contents(), saved == kUnchanged ? old : saved);
    QCOMPARE(LstatOf(target).Mode, static_cast<unsigned>(savedMode));
    // Nothing is left beside it; a dangling link's file now exists.
    QStringList expected = entries;
    if (kind == DanglingSymlink) {
        expected.append(u"real"_s);
        expected.sort();
    }
    QCOMPARE(EntriesOf(home_->path()), expected);
}

enum LinkOwner
{
    OtherUser,
    TheUser,
    FolderOwner
};

void TestSettingsFiles::linkInSharedFolder_data()
{
    QTest::addColumn<bool>("sticky"); // the shared folder, 0777 owned by root, has the sticky bit
    QTest::addColumn<int>("owner"); // of the link in the shared folder
    QTest::addColumn<bool>("behindOwnLink"); // $WGETRC is the user's own link to that link
    QTest::addColumn<bool>("followed");

    QTest::newRow("another user's link, sticky folder") << true << int(OtherUser) << false << false;
    QTest::newRow("another user's link behind the user's own") << true << int(OtherUser) << true << false;
    QTest::newRow("the user's own link, sticky folder") << true << int(TheUser) << false << true;
    QTest::newRow("the folder owner's link, sticky folder") << true << int(FolderOwner) << false << true;
    QTest::newRow("another user's link, folder not sticky") << false << int(OtherUser) << false << true;
}

// Another user makes the settings file's name in a shared folder a link to one of the user's own files:
// neither start-up nor Save may follow it, where Linux's fs.protected_symlinks would not either.
void TestSettingsFiles::linkInSharedFolder()
{
    QFETCH(bool, sticky);
    QFETCH(int, owner);
    QFETCH(bool, behindOwnLink);
    QFETCH(bool, followed);

    const auto user = AccountOf("nobody");
    const auto other = AccountOf("daemon");
    if (::geteuid() != 0 || !user || !other || QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
        QSKIP("needs root, setpriv and the accounts nobody and daemon");
    const auto own = [](const QString& path, std::pair<uid_t, gid_t> account) {
        return ::lchown(QFile::encodeName(path).constData(), account.first, account.second) == 0;
    };
    // The user's own file that the link is aimed at, in a folder of the user's.
    const QString userFolder = home_->filePath(u"user"_s);
    const QString victim = userFolder + u"/bashrc"_s;
    QVERIFY(QDir().mkdir(userFolder));
    QVERIFY(own(userFolder, *user));
    QVERIFY(WriteFileBytes(victim, kOld));
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0644) == 0);
    QVERIFY(own(victim, *user));

    const QString shared = home_->filePath(u"shared"_s);
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), sticky ? 01777 : 0777) == 0);
    const QString planted = shared + u"/wgetrc"_s;
    QVERIFY(QFile::link(victim, planted));
    if (owner != FolderOwner)
        QVERIFY(own(planted, owner == OtherUser ? *other : *user));
    wgetrc_ = planted;
    if (behindOwnLink) {
        wgetrc_ = userFolder + u"/wgetrc"_s;
        QVERIFY(QFile::link(planted, wgetrc_));
        QVERIFY(own(wgetrc_, *user));
    }

    const QString refused = u"(it leads through a link owned by another user in a shared folder)."_s;
    const QStringList started = RunProbe({u"start"_s}, true, 10000);
    QVERIFY2(started.filter(QRegularExpression(u"^created \\d+$"_s)).size() == 1, qPrintable(started.join('|'_L1)));
    QCOMPARE(
        BoxesOf(started), followed ? QStringList() : QStringList {u"Cannot open file %1 %2"_s.arg(wgetrc_, refused)});

    const QStringList saveBoxes = BoxesOf(RunProbe({u"save"_s, u"secret"_s}, true, 10000));
    QCOMPARE(saveBoxes.value(saveBoxes.size() - 1),
        followed ? u"Settings are saved"_s : u"Unable to write to %1 %2"_s.arg(wgetrc_, refused));
    QCOMPARE(FileBytes(victim), followed ? kOld + kAdded : kOld);
    QVERIFY(QFileInfo(planted).isSymLink());
    const QStringList userFiles = behindOwnLink ? QStringList {u"bashrc"_s, u"wgetrc"_s} : QStringList {u"bashrc"_s};
    QCOMPARE(EntriesOf(userFolder), userFiles);
}

void TestSettingsFiles::killedSaveLeavesOldOrNewFile()
{
    if (wget_.isEmpty())
        QSKIP("GNU Wget is not installed");
    QVERIFY(WriteFileBytes(wgetrc_, kOld));
    const auto savedWith = [](const char* proxy) -> QByteArray {
        return kOld + "http_proxy=" + proxy + "\nuse_proxy=On\npassive_ftp=on\npasswd=anonymous@example.com\n"
            + "login=anonymous\n";
    };
    const QList<QByteArray> allowed {kOld, savedWith("http://a.example:1/"), savedWith("http://b.example:2/")};
    QElapsedTimer clock;
    clock.start();
    // How long the probe takes to its first save here, so that the kills spread over start-up and saves
    // on a slow build as on a fast one.
    qint64 firstSave = 0;
    {
        QProcess probe;
        probe.setProcessEnvironment(ProbeEnvironment());
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(OPTIONS_PROBE), {u"saveloop"_s});
        QVERIFY(probe.waitForStarted());
        QByteArray output;
        while (!output.contains("saved ") && probe.waitForReadyRead(20000))
            output += probe.readAllStandardOutput();
        firstSave = clock.elapsed();
        probe.kill();
        probe.waitForFinished();
        QVERIFY2(output.contains("saved "), output.constData());
    }
    QVERIFY(WriteFileBytes(wgetrc_, kOld));
    QRandomGenerator random(20261222);
    QSet<QByteArray> seen;
    clock.restart();
    // Kills at random moments, start-up included, many times; bounded so the test stays short when slow.
    for (int round = 0; round < 40 && clock.elapsed() < 40000; ++round) {
        QProcess probe;
        probe.setProcessEnvironment(ProbeEnvironment());
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(OPTIONS_PROBE), {u"saveloop"_s});
        QVERIFY(probe.waitForStarted());
        QTest::qWait(static_cast<int>(random.bounded(static_cast<quint32>(firstSave + 300))));
        ::kill(static_cast<pid_t>(probe.processId()), SIGKILL);
        QVERIFY(probe.waitForFinished());

        const QByteArray now = FileBytes(wgetrc_);
        QVERIFY2(!now.contains("[General]"), now.constData());
        const auto [code, output] = RunWget();
        QVERIFY2(code != 2 && code != -1 && !output.contains("Syntax error"), output.constData());
        QVERIFY2(allowed.contains(now), now.constData());
        seen.insert(now);
    }
    // Both saved contents came up, so kills fell during the saves and not only before them.
    QVERIFY2(seen.size() >= 2, "no kill fell after a save");
    // The next start removes what a killed save left beside the file.
    QVERIFY(RunProbe({u"start"_s}, false).value(0).startsWith(u"created "_s));
    for (const QString& name : EntriesOf(home_->path()))
        QVERIFY2(!name.endsWith(u".tmp"_s), qPrintable(name));
    for (const QString& name : EntriesOf(home_->filePath(u"config/marlobe"_s)))
        QVERIFY2(!name.endsWith(u".tmp"_s), qPrintable(name));
}

void TestSettingsFiles::wgetRunningDuringSavesSeesNoSyntaxError()
{
    if (wget_.isEmpty())
        QSKIP("GNU Wget is not installed");
    QVERIFY(WriteFileBytes(wgetrc_, kOld));
    QProcess probe;
    probe.setProcessEnvironment(ProbeEnvironment());
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(OPTIONS_PROBE), {u"saveloop"_s});
    QVERIFY(probe.waitForStarted());
    QVERIFY(probe.waitForReadyRead(20000));
    int runs = 0;
    QElapsedTimer clock;
    clock.start();
    while (runs < 150 && clock.elapsed() < 10000) {
        const auto [code, output] = RunWget();
        ++runs;
        if (code == 2 || output.contains("Syntax error")) {
            probe.kill();
            probe.waitForFinished();
            QFAIL(qPrintable(u"run %1: %2"_s.arg(runs).arg(QString::fromUtf8(output))));
        }
    }
    probe.kill();
    probe.waitForFinished();
    const QByteArray output = probe.readAllStandardOutput();
    // The runs overlapped many saves.
    QVERIFY2(output.count("saved ") >= 10, output.right(200).constData());
}

MARLOBE_GUI_TEST_MAIN(TestSettingsFiles)
#include "tst_settingsfiles.moc"
