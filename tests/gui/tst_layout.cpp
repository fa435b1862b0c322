#include "core/settings/ProgramSettings.h"
#include "gui/editor/FDownloadOptions.h"
#include "gui/settings/FOptions.h"
#include "gui/settings/IniFileComponents.h"
#include "gui/ui/HelpSystem.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// The windows are laid out for whatever font, style and scale the user has: every caption whole, nothing
// on top of anything else, at the size they open with and at their smallest.
class TestLayout final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void jobEditor_data() { AddLookRows(); }
    void jobEditor();
    void optionsDialog_data() { AddLookRows(); }
    void optionsDialog();

private:
    // Every page of the dialog at each of the sizes.
    static void CheckPages(QWidget& dialog, QTabWidget& pages, const QList<QSize>& sizes);
    // With MARLOBE_SCREENSHOT_DIR set, at the platform's own style: every page side by side in one image
    // there, named after the dialog and the row, for the eye to compare.
    static void SaveScreenshot(QWidget& dialog, QTabWidget& pages, const QString& style, const QString& name);

    // The options dialog reads and writes its settings files here, never in the account's own.
    QTemporaryDir home_;
};

void TestLayout::initTestCase()
{
    QVERIFY(home_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(u"config"_s)));
    qputenv("WGETRC", QFile::encodeName(home_.filePath(u"wgetrc"_s)));
}

void TestLayout::jobEditor()
{
    QFETCH(QString, style);
    QFETCH(int, points);
    const TLookKeeper keeper;
    if (!ApplyLook(style, points))
        QSKIP(qPrintable(u"this Qt has no style named %1"_s.arg(style)));
    THelpSystem help {QString()};
    TfrmDownloadOptions editor(help, dt::MakeFormatSettings("dd/mm/yyyy", '/', ':', "AM", "PM"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY2(editor.minimumSize().width() < editor.maximumSize().width(), "the dialog can grow");

    CheckPages(editor, *editor.PageControl, {editor.size(), editor.minimumSize()});

    // The fields start at one left edge on every page: changing the page moves none of them.
    editor.resize(editor.sizeHint());
    QMap<int, QStringList> fieldLefts;
    for (int page = 0; page < editor.PageControl->count(); ++page) {
        editor.PageControl->setCurrentIndex(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto* box = editor.PageControl->widget(page)->findChild<QGroupBox*>();
        const auto* grid = box != nullptr ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
        QVERIFY(grid != nullptr);
        fieldLefts[box->mapTo(&editor, grid->cellRect(0, 1).topLeft()).x()] << editor.PageControl->tabText(page);
    }
    QVERIFY2(fieldLefts.size() == 1, qPrintable(u"the fields start at "_s + [&] {
        QStringList at;
        for (auto it = fieldLefts.cbegin(); it != fieldLefts.cend(); ++it)
            at << u"%1 (%2)"_s.arg(it.key()).arg(it.value().join(u", "_s));
        return at.join(u"; "_s);
    }()));
    SaveScreenshot(editor, *editor.PageControl, style, u"editor"_s);
}

void TestLayout::optionsDialog()
{
    QFETCH(QString, style);
    QFETCH(int, points);
    const TLookKeeper keeper;
    if (!ApplyLook(style, points))
        QSKIP(qPrintable(u"this Qt has no style named %1"_s.arg(style)));
    const TMessageBoxRecorder boxes;
    TProgramSettings settings;
    THelpSystem help {QString()};
    TfrmOptions options(settings, help);
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    QCOMPARE(options.PageControl->count(), 3);
    // Its size is fixed: what it opens with must hold every page.
    CheckPages(options, *options.PageControl, {options.size()});

    for (int page = 0; page < options.PageControl->count(); ++page) {
        options.PageControl->setCurrentIndex(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QWidget& tab = *options.PageControl->widget(page);
        const QString name = options.PageControl->tabText(page);
        const QList<QLineEdit*> edits = tab.findChildren<QLineEdit*>();
        QVERIFY(!edits.isEmpty());
        const int fieldLeft = edits.first()->mapTo(&options, QPoint(0, 0)).x();

        // A masked text wider than its field is scrolled, and its first characters are cut at the left.
        for (QLineEdit* edit : edits) {
            if (edit->echoMode() != QLineEdit::Password || edit->text().isEmpty())
                continue;
            QStyleOptionFrame frame;
            frame.initFrom(edit);
            frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
            frame.state |= QStyle::State_Sunken;
            // Qt keeps two pixels free on either side of the text.
            const QRect text = edit->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &frame, edit)
                                   .marginsRemoved(edit->textMargins())
                                   .adjusted(2, 0, -2, 0);
            const int needed = edit->fontMetrics().horizontalAdvance(edit->displayText());
            QVERIFY2(needed <= text.width(),
                qPrintable(u"page \"%1\": %2 needs %3 px, its field shows %4"_s.arg(name, edit->objectName())
                               .arg(needed)
                               .arg(text.width())));
            edit->end(false);
            QCOMPARE(edit->cursorPositionAt(QPoint(text.left(), text.center().y())), 0);
        }

        // The check boxes stand in the fields' column, and no wider than they need: their caption, set
        // right to left, would drift to the far right of a wider one.
        for (const TiniCheckBox* box : {options.ichkUseProxy, options.ichkPassiveFTP}) {
            if (!tab.isAncestorOf(box))
                continue;
            const int left = box->mapTo(&options, QPoint(0, 0)).x();
            QVERIFY2(left == fieldLeft,
                qPrintable(u"page \"%1\": \"%2\" starts at %3, the fields at %4"_s.arg(name, box->text())
                               .arg(left)
                               .arg(fieldLeft)));
            QVERIFY2(box->width() <= box->sizeHint().width(),
                qPrintable(u"page \"%1\": \"%2\" is %3 px wide for %4"_s.arg(name, box->text())
                               .arg(box->width())
                               .arg(box->sizeHint().width())));
        }
    }
    SaveScreenshot(options, *options.PageControl, style, u"options"_s);
}

void TestLayout::SaveScreenshot(QWidget& dialog, QTabWidget& pages, const QString& style, const QString& name)
{
    const QString dir = qEnvironmentVariable("MARLOBE_SCREENSHOT_DIR");
    if (dir.isEmpty() || !style.isEmpty())
        return;
    constexpr int kGap = 8;
    QList<QPixmap> shots;
    for (int page = 0; page < pages.count(); ++page) {
        pages.setCurrentIndex(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        shots << dialog.grab();
    }
    // Three pages to a row keeps a six-page dialog readable.
    constexpr qsizetype kAcross = 3;
    int cellWidth = 0;
    int cellHeight = 0;
    for (const QPixmap& shot : shots) {
        cellWidth = std::max(cellWidth, shot.width());
        cellHeight = std::max(cellHeight, shot.height());
    }
    const auto across = static_cast<int>(std::min(kAcross, shots.size()));
    const auto down = static_cast<int>((shots.size() + kAcross - 1) / kAcross);
    QImage sheet(across * (cellWidth + kGap) - kGap, down * (cellHeight + kGap) - kGap, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (qsizetype i = 0; i < shots.size(); ++i)
        painter.drawPixmap(static_cast<int>(i % kAcross) * (cellWidth + kGap),
            static_cast<int>(i / kAcross) * (cellHeight + kGap), shots.at(i));
    painter.end();
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u" points"_s, u"pt"_s);
    const QString file = u"%1/%2-%3.png"_s.arg(dir, name, tag);
    QVERIFY2(sheet.save(file), qPrintable(file));
}

void TestLayout::CheckPages(QWidget& dialog, QTabWidget& pages, const QList<QSize>& sizes)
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
