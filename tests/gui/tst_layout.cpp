#include "editor/FDownloadOptions.h"
#include "settings/FOptions.h"
#include "settings/ProgramSettings.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/MessageBoxRecorder.h"
#include "ui/HelpSystem.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The windows are laid out for whatever font, style and scale the user has: every caption whole, nothing
// on top of anything else, at the size they open with and at their smallest.
class TestLayout final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void jobEditor_data() { lookTable(); }
    void jobEditor();
    void optionsDialog_data() { lookTable(); }
    void optionsDialog();

private:
    // The looks a user may bring: a style by name (empty: as the platform chose) and a font size.
    static void lookTable();
    // Applies the row's look to the whole application, as the user's settings would before start.
    void applyLook();
    // Every page of the dialog at each of the sizes.
    static void checkPages(QWidget& dialog, QTabWidget& pages, const QList<QSize>& sizes);

    QFont font_;
    QString style_;
    // The options dialog reads and writes its settings files here, never in the account's own.
    QTemporaryDir home_;
};

void TestLayout::initTestCase()
{
    font_ = QApplication::font();
    style_ = QApplication::style()->name();
    QVERIFY(home_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(u"config"_s)));
    qputenv("WGETRC", QFile::encodeName(home_.filePath(u"wgetrc"_s)));
}

void TestLayout::cleanup()
{
    QApplication::setStyle(QStyleFactory::create(style_));
    QApplication::setFont(font_);
}

void TestLayout::lookTable()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("default") << QString() << 0;
    QTest::newRow("large font") << QString() << 18;
    QTest::newRow("Fusion") << u"Fusion"_s << 0;
    QTest::newRow("Fusion, large font") << u"Fusion"_s << 18;
}

void TestLayout::applyLook()
{
    QFETCH(QString, style);
    QFETCH(int, pointSize);
    if (!style.isEmpty()) {
        QStyle* chosen = QStyleFactory::create(style);
        QVERIFY2(chosen != nullptr, qPrintable(style));
        QApplication::setStyle(chosen);
    }
    if (pointSize > 0) {
        QFont large = QApplication::font();
        large.setPointSize(pointSize);
        QApplication::setFont(large);
    }
}

void TestLayout::jobEditor()
{
    applyLook();
    THelpSystem help {QString()};
    TfrmDownloadOptions editor(help, dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY2(editor.minimumSize().width() < editor.maximumSize().width(), "the dialog can grow");

    checkPages(editor, *editor.PageControl, {editor.size(), editor.minimumSize()});
}

void TestLayout::optionsDialog()
{
    applyLook();
    const TMessageBoxRecorder boxes;
    TProgramSettings settings;
    THelpSystem help {QString()};
    TfrmOptions options(settings, help);
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    QCOMPARE(options.PageControl->count(), 3);
    // Its size is fixed: what it opens with must hold every page.
    checkPages(options, *options.PageControl, {options.size()});
}

void TestLayout::checkPages(QWidget& dialog, QTabWidget& pages, const QList<QSize>& sizes)
{
    for (const QSize size : sizes) {
        dialog.resize(size);
        for (int page = 0; page < pages.count(); ++page) {
            pages.setCurrentIndex(page);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QStringList problems = LayoutProblems(dialog);
            QVERIFY2(problems.isEmpty(),
                qPrintable(
                    u"page \"%1\" at %2x%3:\n  "_s.arg(pages.tabText(page)).arg(dialog.width()).arg(dialog.height())
                    + problems.join(u"\n  "_s)));
        }
    }
}

MARLOBE_GUI_TEST_MAIN(TestLayout)
#include "tst_layout.moc"
