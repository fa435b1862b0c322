#include "editor/FDownloadOptions.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/LayoutCheck.h"
#include "ui/HelpSystem.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>

#include <memory>

// The windows are laid out for whatever font, style and scale the user has: every caption whole, nothing
// on top of anything else, at the size they open with and at their smallest.
class TestLayout final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void jobEditor_data();
    void jobEditor();

private:
    // Applies the row's look to the whole application, as the user's settings would before start.
    void applyLook();

    QFont font_;
    QString style_;
};

void TestLayout::initTestCase()
{
    font_ = QApplication::font();
    style_ = QApplication::style()->name();
}

void TestLayout::cleanup()
{
    QApplication::setStyle(QStyleFactory::create(style_));
    QApplication::setFont(font_);
}

void TestLayout::jobEditor_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("default") << QString() << 0;
    QTest::newRow("large font") << QString() << 18;
    QTest::newRow("Fusion") << QStringLiteral("Fusion") << 0;
    QTest::newRow("Fusion, large font") << QStringLiteral("Fusion") << 18;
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

    for (const QSize size : {editor.size(), editor.minimumSize()}) {
        editor.resize(size);
        for (int page = 0; page < editor.PageControl->count(); ++page) {
            editor.PageControl->setCurrentIndex(page);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QStringList problems = LayoutProblems(editor);
            QVERIFY2(problems.isEmpty(),
                qPrintable(QStringLiteral("page \"%1\" at %2x%3:\n  ")
                               .arg(editor.PageControl->tabText(page))
                               .arg(editor.width())
                               .arg(editor.height())
                    + problems.join(QStringLiteral("\n  "))));
        }
    }
}

MARLOBE_GUI_TEST_MAIN(TestLayout)
#include "tst_layout.moc"
