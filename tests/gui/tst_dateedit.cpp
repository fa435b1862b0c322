/*
 * Tests a date entry field from outside, through its text, focus and pop-up calendar, and then the
 * conversion of a QLocale into the format settings such a field uses. Each test starts from a
 * fresh window with two fields, a recorder in place of real message boxes and a clock stopped on a
 * known day. The tests put a text or date into the first field, then try to leave it or open its
 * calendar, and compare text, focus, recorded messages and signals. Expected texts depend on the
 * format settings in force, which are German unless a test sets others.
 */
#include "core/util/DateTime.h"
#include "core/util/MessageBox.h"
#include "gui/editor/DateEdit.h"
#include "gui/main/LocaleFormat.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

dt::TFormatSettings settings(const QString& tag)
{
    if (tag == "en_US"_L1)
        return dt::MakeFormatSettings("M/d/yy", '/', ':', "AM", "PM");
    if (tag == "de_DE"_L1)
        return dt::MakeFormatSettings("dd.MM.yyyy", '.', ':', "AM", "PM");
    if (tag == "iso"_L1)
        return dt::MakeFormatSettings("yyyy-MM-dd", '-', ':', "AM", "PM");
    // qFatal ends the program, so a mistyped tag in a data row stops the run instead of testing
    // with some default layout.
    qFatal("unknown settings tag");
}

dt::TDateTime date(int y, int m, int d)
{
    // An impossible day becomes 0, which is also the field's value for "no date". A wrong day in a
    // data row would therefore turn silently into a test of the empty field.
    return dt::TryEncodeDate(y, m, d).value_or(0);
}

// The table cell of the calendar's shown month that holds the given day. Days 13 to 20 appear only once in
// the six-week grid, so the first match is the shown month's.
QModelIndex CellOfDay(const QTableView& view, int day)
{
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            // The cell's display text is compared with plain digits, so day 5 has to appear as
            // "5", not "05". With no match the index returned at the end is invalid, and the
            // caller has to check for that.
            if (model->data(index).toString() == QString::number(day))
                return index;
        }
    }
    return {};
}

} // namespace

class TestDateEdit final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each of its data rows, with
    // cleanup() after it, so rows can't influence one another.
    void init();
    void cleanup();

    void setDateAndDate_data();
    void setDateAndDate();
    void dayZeroIsTheEmptyText();

    void leavingWithAnInvalidTextIsRefused_data();
    void leavingWithAnInvalidTextIsRefused();
    void leavingWithAnEmptyOrValidTextPasses_data();
    void leavingWithAnEmptyOrValidTextPasses();
    void focusReasonsThatAreNoLeaving_data();
    void focusReasonsThatAreNoLeaving();

    void buttonOpensTheCalendarOnTheDate_data();
    void buttonOpensTheCalendarOnTheDate();
    void weekendsAreNavy();
    void choosingWithTheKeyboardWritesTheLayout_data();
    void choosingWithTheKeyboardWritesTheLayout();
    void clickingADayWritesItAndCloses();

    void formatSettingsFromLocale_data();
    void formatSettingsFromLocale();

private:
    std::unique_ptr<TMessageBoxRecorder> boxes_;
    // Owns both fields as their Qt parent. The raw pointers below are valid from init() until
    // cleanup() resets this one.
    std::unique_ptr<QWidget> window_;
    TDateEdit* edit_ = nullptr;
    // The place for the focus to go: a test of leaving needs a second widget in the same window
    // that accepts it.
    QLineEdit* other_ = nullptr;
};

void TestDateEdit::init()
{
    boxes_ = std::make_unique<TMessageBoxRecorder>();
    // The rows that expect "today" in the calendar count on this day, 15 June 2026. The time adds
    // 10/24 of a day, so code that forgets to drop the fraction doesn't get a whole number by
    // luck.
    dt::SetClock([] { return date(2026, 6, 15) + *dt::TryEncodeTime(10, 0, 0, 0); });
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    edit_ = new TDateEdit(window_.get());
    edit_->setObjectName(u"edtDate"_s);
    edit_->SetFormatSettings(settings(u"de_DE"_s));
    other_ = new QLineEdit(window_.get());
    layout->addWidget(edit_);
    layout->addWidget(other_);
    window_->resize(200, 80);
    window_->show();
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // focus check below and the tests of leaving would depend on timing.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    edit_->setFocus();
    QVERIFY(edit_->hasFocus());
}

void TestDateEdit::cleanup()
{
    // The window goes first, while the recorder still exists, so a message raised by a field
    // losing the focus during destruction is still caught.
    window_.reset();
    dt::SetClock({});
    boxes_.reset();
}

void TestDateEdit::setDateAndDate_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("en_US") << "en_US" << date(2026, 12, 22) << "12/22/2026";
    // Day and month are both below 13 here, so a swapped order would give another valid date, and
    // both need a leading zero. 22 December can show neither mistake.
    QTest::newRow("de_DE") << "de_DE" << date(2026, 3, 5) << "05.03.2026";
    QTest::newRow("iso") << "iso" << date(2026, 12, 22) << "2026-12-22";
    // 0.75 is 18:00. The text has no room for it, and reading the field back must give the whole
    // day.
    QTest::newRow("the time is dropped") << "de_DE" << date(2026, 12, 22) + 0.75 << "22.12.2026";
}

void TestDateEdit::setDateAndDate()
{
    QFETCH(QString, settings);
    QFETCH(double, value);
    QFETCH(QString, text);
    // The fetched string hides the function of the same name, hence the leading colons.
    const dt::TFormatSettings fs = ::settings(settings);
    edit_->SetFormatSettings(fs);
    QCOMPARE(edit_->FormatSettings().DateSeparator, fs.DateSeparator);
    QCOMPARE(edit_->FormatSettings().ShortDateFormat, fs.ShortDateFormat);
    edit_->SetDate(value);
    QCOMPARE(edit_->text(), text);
    QCOMPARE(edit_->Date(), std::trunc(value));
}

void TestDateEdit::dayZeroIsTheEmptyText()
{
    edit_->SetDate(date(2026, 12, 22));
    // Starts from a filled field, so that the empty text below proves that 0 clears it.
    edit_->SetDate(0);
    QCOMPARE(edit_->text(), QString());
    QCOMPARE(edit_->Date(), 0.0);
    edit_->setText(u"no date"_s);
    // Date() follows the current text, and an unreadable one also gives 0. The value alone can't
    // tell an empty field from an invalid one.
    QCOMPARE(edit_->Date(), 0.0);
}

void TestDateEdit::leavingWithAnInvalidTextIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byTab");
    QTest::newRow("letters, by Tab") << "abc" << true;
    QTest::newRow("letters, by setFocus") << "abc" << false;
    QTest::newRow("no such day") << "31.02.2026" << true;
    // Day and month are in the right order for the German settings; the slash alone makes it
    // invalid.
    QTest::newRow("another locale's separator") << "22/12/2026" << false;
    QTest::newRow("blanks kept in the message") << " 1.2 " << true;
}

void TestDateEdit::leavingWithAnInvalidTextIsRefused()
{
    QFETCH(QString, text);
    QFETCH(bool, byTab);
    QSignalSpy refused(edit_, &TDateEdit::ExitRefused);
    edit_->setText(text);
    // Tab moves the focus through key handling and setFocus does it directly, with different focus
    // reasons. Both have to be refused alike.
    if (byTab)
        QTest::keyClick(edit_, Qt::Key_Tab);
    else
        other_->setFocus();

    // Exactly one: taking the focus back must not set off a second check and a second message.
    QCOMPARE(boxes_->Count(), std::size_t {1});
    const TMessageBoxRequest box = boxes_->Last();
    QCOMPARE(QString::fromStdString(box.text), '\''_L1 + text + u"' is not a valid date."_s);
    QCOMPARE(box.flags & mb::IconMask, mb::IconError);
    QCOMPARE(edit_->text(), text);
    // Nothing waits here, so the field must have the focus back by the time the attempt to leave
    // returns.
    QVERIFY(edit_->hasFocus());
    QCOMPARE(QApplication::focusWidget(), edit_);
    QCOMPARE(refused.count(), 1);
}

void TestDateEdit::leavingWithAnEmptyOrValidTextPasses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("a date") << "22.12.2026";
    // Parts may be short and blanks may surround them. The refused " 1.2 " differs from this text
    // just by its missing year.
    QTest::newRow("a date with blanks and one-digit parts") << " 1.2.2026 ";
}

void TestDateEdit::leavingWithAnEmptyOrValidTextPasses()
{
    QFETCH(QString, text);
    QSignalSpy refused(edit_, &TDateEdit::ExitRefused);
    edit_->setText(text);
    QTest::keyClick(edit_, Qt::Key_Tab);
    QCOMPARE(boxes_->Count(), std::size_t {0});
    QVERIFY(other_->hasFocus());
    // Leaving checks the text but does not rewrite it: " 1.2.2026 " keeps its blanks and short
    // parts.
    QCOMPARE(edit_->text(), text);
    QCOMPARE(refused.count(), 0);
}

void TestDateEdit::focusReasonsThatAreNoLeaving_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("refused");
    // Switching windows or opening a pop-up takes the focus only for a while, so an unfinished
    // text must not bring up a message then.
    QTest::newRow("window switch") << static_cast<int>(Qt::ActiveWindowFocusReason) << false;
    QTest::newRow("pop-up") << static_cast<int>(Qt::PopupFocusReason) << false;
    QTest::newRow("mouse") << static_cast<int>(Qt::MouseFocusReason) << true;
    QTest::newRow("back tab") << static_cast<int>(Qt::BacktabFocusReason) << true;
    QTest::newRow("other") << static_cast<int>(Qt::OtherFocusReason) << true;
}

void TestDateEdit::focusReasonsThatAreNoLeaving()
{
    QFETCH(int, reason);
    QFETCH(bool, refused);
    QSignalSpy spy(edit_, &TDateEdit::ExitRefused);
    edit_->setText(u"abc"_s);
    // The event is sent straight to the field, so its handler sees the chosen reason while the
    // application's real focus stays where it is.
    QFocusEvent out(QEvent::FocusOut, static_cast<Qt::FocusReason>(reason));
    QApplication::sendEvent(edit_, &out);
    // The unsigned literals matter: braces reject an int that isn't a constant as a narrowing
    // conversion to std::size_t.
    QCOMPARE(boxes_->Count(), std::size_t {refused ? 1U : 0U});
    QCOMPARE(spy.count(), refused ? 1 : 0);
    QCOMPARE(edit_->text(), u"abc"_s);
}

void TestDateEdit::buttonOpensTheCalendarOnTheDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("shown");
    QTest::newRow("the field's date") << "22.12.2030" << QDate(2030, 12, 22);
    QTest::newRow("empty shows today") << "" << QDate(2026, 6, 15);
    // 31 February must neither roll over into March 2030 nor keep the page of the typed month; the
    // clock's day is shown instead.
    QTest::newRow("invalid shows today") << "31.02.2030" << QDate(2026, 6, 15);
}

void TestDateEdit::buttonOpensTheCalendarOnTheDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, shown);
    // The calendar is created on first opening, so a field that never opens it has none.
    QCOMPARE(edit_->Calendar(), nullptr);
    auto* button = edit_->findChild<QAction*>(u"btnCalendar"_s);
    QVERIFY(button);
    QVERIFY(edit_->actions().contains(button));

    edit_->setText(text);
    button->trigger();
    QCalendarWidget* calendar = edit_->Calendar();
    QVERIFY(calendar);
    QVERIFY(QTest::qWaitForWindowExposed(calendar));
    QVERIFY(calendar->isVisible());
    QCOMPARE(calendar->windowType(), Qt::Popup);
    // Being a child of the field, the calendar is destroyed with it and needs no cleanup of its
    // own.
    QCOMPARE(calendar->parentWidget(), edit_);
    QCOMPARE(calendar->selectedDate(), shown);
    QCOMPARE(calendar->yearShown(), shown.year());
    QCOMPARE(calendar->monthShown(), shown.month());
    // The pop-up taking the focus is no leaving of the field, whatever the text.
    QCOMPARE(boxes_->Count(), std::size_t {0});
    QCOMPARE(edit_->text(), text);

    // Closed and opened again, the same calendar comes back on the new date.
    calendar->hide();
    edit_->setText(u"01.02.2027"_s);
    edit_->OpenCalendar();
    QCOMPARE(edit_->Calendar(), calendar);
    QCOMPARE(calendar->selectedDate(), QDate(2027, 2, 1));
    calendar->hide();
}

void TestDateEdit::weekendsAreNavy()
{
    edit_->OpenCalendar();
    const QCalendarWidget* calendar = edit_->Calendar();
    QVERIFY(calendar);
    const QColor navy(0, 0, 128);
    QCOMPARE(calendar->weekdayTextFormat(Qt::Saturday).foreground().color(), navy);
    QCOMPARE(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), navy);
    // A weekday sample guards against a calendar that paints every day navy, which the two checks
    // above would accept.
    for (const Qt::DayOfWeek day : {Qt::Monday, Qt::Wednesday, Qt::Friday})
        QVERIFY(calendar->weekdayTextFormat(day).foreground().color() != navy);
    edit_->Calendar()->hide();
}

void TestDateEdit::choosingWithTheKeyboardWritesTheLayout_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QDate>("chosen");
    QTest::addColumn<QString>("text");
    QTest::newRow("en_US") << "en_US" << QDate(2026, 12, 22) << "12/22/2026";
    QTest::newRow("de_DE") << "de_DE" << QDate(2026, 3, 5) << "05.03.2026";
    QTest::newRow("iso") << "iso" << QDate(2026, 12, 22) << "2026-12-22";
    // The year must be padded to four digits, 987 becoming "0987", and the Date() check in the
    // test then has to read that text back as year 987.
    QTest::newRow("four-digit year") << "de_DE" << QDate(987, 6, 1) << "01.06.0987";
}

void TestDateEdit::choosingWithTheKeyboardWritesTheLayout()
{
    QFETCH(QString, settings);
    QFETCH(QDate, chosen);
    QFETCH(QString, text);
    edit_->SetFormatSettings(::settings(settings));
    // An invalid text beforehand shows that choosing a day replaces whatever was typed, without a
    // message about it.
    edit_->setText(u"junk"_s);
    edit_->OpenCalendar();
    QCalendarWidget* calendar = edit_->Calendar();
    QVERIFY(calendar);
    QVERIFY(QTest::qWaitForWindowExposed(calendar));
    calendar->setSelectedDate(chosen);
    auto* view = calendar->findChild<QTableView*>();
    QVERIFY(view);
    // The key goes to the table inside the calendar widget, which is where the selected day is
    // confirmed. Setting the selection beforehand only marks the day.
    QTest::keyClick(view, Qt::Key_Return);

    QCOMPARE(edit_->text(), text);
    QVERIFY(!calendar->isVisible());
    QCOMPARE(edit_->Date(), date(chosen.year(), chosen.month(), chosen.day()));
    QCOMPARE(boxes_->Count(), std::size_t {0});
}

void TestDateEdit::clickingADayWritesItAndCloses()
{
    // Fixes the page to December 2026; the day clicked below lies in the range for which
    // CellOfDay() finds the right cell.
    edit_->SetDate(date(2026, 12, 22));
    edit_->OpenCalendar();
    QCalendarWidget* calendar = edit_->Calendar();
    QVERIFY(calendar);
    QVERIFY(QTest::qWaitForWindowExposed(calendar));
    auto* view = calendar->findChild<QTableView*>();
    QVERIFY(view);
    const QModelIndex cell = CellOfDay(*view, 15);
    QVERIFY(cell.isValid());
    // visualRect() is in viewport coordinates, so the click has to go to the viewport and not to
    // the view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());

    QCOMPARE(edit_->text(), u"15.12.2026"_s);
    QVERIFY(!calendar->isVisible());
    // The focus may return only after the closing of the pop-up has been processed, so this check
    // retries where the others look once.
    QTRY_VERIFY(edit_->hasFocus());
    QCOMPARE(boxes_->Count(), std::size_t {0});
}

void TestDateEdit::formatSettingsFromLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("dateSeparator");
    QTest::addColumn<QString>("timeSeparator");
    QTest::addColumn<QString>("am");
    QTest::addColumn<QString>("pm");
    // The expected patterns write the month with a small m, although Qt's own patterns use a
    // capital M: "M/d/yy" has to come out as "m/d/yy".
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "m/d/yy"
                           << static_cast<int>(dt::DateOrder::MDY) << "/"
                           << ":"
                           << "AM"
                           << "PM";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "dd.mm.yy"
                           << static_cast<int>(dt::DateOrder::DMY) << "."
                           << ":"
                           << "AM"
                           << "PM";
    const QLocale fi(QLocale::Finnish, QLocale::Finland); // "H.mm": the time separator is a dot as well
    // The AM and PM texts come from the locale object itself, so the row holds whatever wording
    // the installed Qt has for Finnish.
    QTest::newRow("fi_FI") << fi << "d.m.yyyy" << static_cast<int>(dt::DateOrder::DMY) << "."
                           << "." << fi.amText() << fi.pmText();
    // "d MMM yyyy" has a textual month and only blanks between its parts.
    QTest::newRow("C falls back") << QLocale::c() << "dd/mm/yyyy" << static_cast<int>(dt::DateOrder::DMY) << "/"
                                  << ":"
                                  << "AM"
                                  << "PM";
}

void TestDateEdit::formatSettingsFromLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, format);
    QFETCH(int, order);
    QFETCH(QString, dateSeparator);
    QFETCH(QString, timeSeparator);
    QFETCH(QString, am);
    QFETCH(QString, pm);
    const dt::TFormatSettings fs = FormatSettingsFromLocale(locale);
    QCOMPARE(QString::fromStdString(fs.ShortDateFormat), format);
    // The order is worked out from the converted settings, so this also checks that the pattern
    // can be understood by the date code.
    QCOMPARE(static_cast<int>(dt::OrderOf(fs)), order);
    QCOMPARE(QString(QLatin1Char(fs.DateSeparator)), dateSeparator);
    QCOMPARE(QString(QLatin1Char(fs.TimeSeparator)), timeSeparator);
    QCOMPARE(QString::fromStdString(fs.TimeAMString), am);
    QCOMPARE(QString::fromStdString(fs.TimePMString), pm);
}

// The test class is defined in a source file, so its moc output has to be included after it;
// without that, the code behind Q_OBJECT would be missing.
MARLOBE_GUI_TEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"
