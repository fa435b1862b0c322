#include "gui/editor/DdhNumEd.h"
#include "gui/editor/TimeEdit.h"
#include "gui/ui/Application.h"
#include "tests/support/GuiTestMain.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
struct Stroke
{
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString text;
};

Stroke Char(char c)
{
    return {
        static_cast<Qt::Key>(QChar::fromLatin1(c).toUpper().unicode()), Qt::NoModifier, QString(QChar::fromLatin1(c))};
}

Stroke Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    return {key, mods, text};
}

// What a platform without a character for the key reports: the key alone, no text.
Stroke Ctrl(Qt::Key key, const QString& text = QString())
{
    return {key, Qt::ControlModifier, text};
}

void Send(QWidget* widget, const QList<Stroke>& strokes)
{
    for (const Stroke& s : strokes)
        QTest::sendKeyEvent(QTest::Click, widget, s.key, s.text, s.mods);
}

// Sends one key press straight to the widget and tells whether the widget took it.
bool Accepted(QWidget* widget, Qt::Key key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    return press.isAccepted();
}

const std::string kInvalidInput = "Invalid input value.  Use escape key to abandon changes.";
} // namespace

Q_DECLARE_METATYPE(QList<Stroke>)

class TestEditControls final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // The numeric edit.
    void numNewEditShowsZero();
    void numTyping_data();
    void numTyping();
    void numClipboardKeysAreRefused_data();
    void numClipboardKeysAreRefused();
    void numInputMethodCommit_data();
    void numInputMethodCommit();
    void numEnterReachesTheEdit();
    void numPasteIsNotFiltered();
    void numSetValue_data();
    void numSetValue();
    void numValueReadsTheText_data();
    void numValueReadsTheText();

    // The time edit.
    void timeDefaults();
    void timeSetTextDisplay_data();
    void timeSetTextDisplay();
    void timeTyping_data();
    void timeTyping();
    void timeEditingKeys_data();
    void timeEditingKeys();
    void timeClipboardKeys_data();
    void timeClipboardKeys();
    void timeContextMenuPastesIntoThePositions();
    void timeInputMethodCommitIsTyped();
    void timeSeparator();
    void timeLeavingCompleteEmitsExited();
    void timeLeavingChangedIncompleteIsRefused();
    void timeLeavingUnchangedIncompleteIsLetGo_data();
    void timeLeavingUnchangedIncompleteIsLetGo();
    void timeEscapeRestoresTheTextFromFocusIn();
    void timeEscapeDoesNotCloseADialog();
    void timeLeavingThroughAPageChange_data();
    void timeLeavingThroughAPageChange();
    void timeClosingTheWindowChecksNothing();

private:
    void FocusTime();

    std::unique_ptr<TMessageBoxRecorder> boxes_;
    std::unique_ptr<QWidget> window_;
    TDdhNumEdit* num_ = nullptr;
    TTimeMaskEdit* time_ = nullptr;
    QLineEdit* other_ = nullptr;
};

void TestEditControls::init()
{
    boxes_ = std::make_unique<TMessageBoxRecorder>();
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    num_ = new TDdhNumEdit(window_.get());
    time_ = new TTimeMaskEdit(window_.get());
    other_ = new QLineEdit(window_.get());
    layout->addWidget(num_);
    layout->addWidget(time_);
    layout->addWidget(other_);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QGuiApplication::clipboard()->clear();
}

void TestEditControls::cleanup()
{
    window_.reset();
    boxes_.reset();
}

void TestEditControls::FocusTime()
{
    other_->setFocus();
    QTest::keyClick(other_, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), time_);
}

// ---- The numeric edit ----

void TestEditControls::numNewEditShowsZero()
{
    const TDdhNumEdit fresh;
    QCOMPARE(fresh.text(), u"0"_s);
    QCOMPARE(fresh.Value(), 0);
}

void TestEditControls::numTyping_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QList<Stroke>>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("errors");

    QTest::newRow("digits") << QString() << 0 << QList {Char('1'), Char('2')} << u"12"_s << 0;
    QTest::newRow("digit after the zero") << u"0"_s << 1 << QList {Char('5')} << u"05"_s << 0;
    QTest::newRow("keypad digit") << QString() << 0 << QList {Key(Qt::Key_5, Qt::KeypadModifier, u"5"_s)} << u"5"_s
                                  << 0;
    QTest::newRow("letter") << QString() << 0 << QList {Char('a')} << QString() << 1;
    QTest::newRow("letters around a digit") << QString() << 0 << QList {Char('a'), Char('1'), Char('b')} << u"1"_s << 2;
    QTest::newRow("minus") << u"5"_s << 0 << QList {Char('-')} << u"5"_s << 1;
    QTest::newRow("plus") << u"5"_s << 0 << QList {Char('+')} << u"5"_s << 1;
    QTest::newRow("blank") << u"5"_s << 1 << QList {Char(' ')} << u"5"_s << 1;
    QTest::newRow("dollar") << QString() << 0 << QList {Char('$')} << QString() << 1;
    QTest::newRow("digit of another script")
        << QString() << 0 << QList {Key(Qt::Key_unknown, Qt::NoModifier, u"\u0663"_s)} << QString() << 1;
    QTest::newRow("Alt with a letter") << QString() << 0 << QList {Key(Qt::Key_A, Qt::AltModifier, u"a"_s)} << QString()
                                       << 1;
    QTest::newRow("Ctrl+A") << u"12"_s << 2 << QList {Ctrl(Qt::Key_A)} << u"12"_s << 1;
    QTest::newRow("Ctrl+Z") << u"12"_s << 2 << QList {Ctrl(Qt::Key_Z, u"\x1a"_s)} << u"12"_s << 1;
    QTest::newRow("Ctrl+H is a backspace") << u"12"_s << 2 << QList {Ctrl(Qt::Key_H)} << u"1"_s << 0;
    QTest::newRow("several characters, all digits")
        << QString() << 0 << QList {Key(Qt::Key_unknown, Qt::NoModifier, u"123"_s)} << u"123"_s << 0;
    QTest::newRow("several characters, one refused")
        << QString() << 0 << QList {Key(Qt::Key_unknown, Qt::NoModifier, u"1a2"_s)} << QString() << 1;
    QTest::newRow("several characters, two refused")
        << QString() << 0 << QList {Key(Qt::Key_unknown, Qt::NoModifier, u"x1y"_s)} << QString() << 2;
    QTest::newRow("backspace") << u"123"_s << 3 << QList {Key(Qt::Key_Backspace, Qt::NoModifier, u"\b"_s)} << u"12"_s
                               << 0;
    QTest::newRow("backspace at the start") << u"123"_s << 0 << QList {Key(Qt::Key_Backspace)} << u"123"_s << 0;
    QTest::newRow("delete") << u"123"_s << 0 << QList {Key(Qt::Key_Delete)} << u"23"_s << 0;
    QTest::newRow("delete with its control character")
        << u"123"_s << 1 << QList {Key(Qt::Key_Delete, Qt::NoModifier, u"\x7f"_s)} << u"13"_s << 0;
    QTest::newRow("arrows move") << u"123"_s << 3
                                 << QList {Key(Qt::Key_Left), Key(Qt::Key_Left), Char('9'), Key(Qt::Key_Right),
                                        Char('8')}
                                 << u"19283"_s << 0;
    QTest::newRow("home and end") << u"23"_s << 1 << QList {Key(Qt::Key_Home), Char('1'), Key(Qt::Key_End), Char('4')}
                                  << u"1234"_s << 0;
    QTest::newRow("escape is no character")
        << u"1"_s << 1 << QList {Key(Qt::Key_Escape, Qt::NoModifier, u"\x1b"_s)} << u"1"_s << 0;
    QTest::newRow("keys without a character")
        << u"1"_s << 1 << QList {Key(Qt::Key_Shift), Key(Qt::Key_F2), Key(Qt::Key_Insert)} << u"1"_s << 0;
}

void TestEditControls::numTyping()
{
    QFETCH(QString, initial);
    QFETCH(int, cursor);
    QFETCH(QList<Stroke>, keys);
    QFETCH(QString, expected);
    QFETCH(int, errors);

    num_->setFocus();
    num_->setText(initial);
    num_->setCursorPosition(cursor);
    QSignalSpy spy(num_, &TDdhNumEdit::OnInputError);
    Send(num_, keys);
    QCOMPARE(num_->text(), expected);
    QCOMPARE(spy.count(), errors);
    for (const QList<QVariant>& args : spy)
        QCOMPARE(args.at(0).value<TDdhNumEdit*>(), num_);
}

void TestEditControls::numClipboardKeysAreRefused_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("text");
    // Some platforms give the control character as the text, others none.
    QTest::newRow("Ctrl+C") << Qt::Key_C << u"\x03"_s;
    QTest::newRow("Ctrl+C without text") << Qt::Key_C << QString();
    QTest::newRow("Ctrl+V") << Qt::Key_V << u"\x16"_s;
    QTest::newRow("Ctrl+V without text") << Qt::Key_V << QString();
    QTest::newRow("Ctrl+X") << Qt::Key_X << u"\x18"_s;
    QTest::newRow("Ctrl+X without text") << Qt::Key_X << QString();
}

void TestEditControls::numClipboardKeysAreRefused()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, text);

    num_->setFocus();
    num_->setText(u"12"_s);
    num_->selectAll();
    QGuiApplication::clipboard()->setText(u"99"_s);
    QSignalSpy spy(num_, &TDdhNumEdit::OnInputError);

    QTest::sendKeyEvent(QTest::Click, num_, key, text, Qt::ControlModifier);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(num_->text(), u"12"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"99"_s);

    // The standard key of the platform, as QTest makes it, is refused the same way.
    QTest::keyClick(num_, key, Qt::ControlModifier);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(num_->text(), u"12"_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"99"_s);
}

void TestEditControls::numInputMethodCommit_data()
{
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("errors");
    QTest::newRow("digits") << u"42"_s << u"42"_s << 0;
    QTest::newRow("one refused") << u"4x2"_s << QString() << 1;
    QTest::newRow("all refused") << u"\u56db\u5341"_s << QString() << 2;
}

void TestEditControls::numInputMethodCommit()
{
    QFETCH(QString, committed);
    QFETCH(QString, expected);
    QFETCH(int, errors);
    num_->setFocus();
    num_->clear();
    QSignalSpy spy(num_, &TDdhNumEdit::OnInputError);
    QInputMethodEvent event;
    event.setCommitString(committed);
    QApplication::sendEvent(num_, &event);
    QCOMPARE(num_->text(), expected);
    QCOMPARE(spy.count(), errors);
}

void TestEditControls::numEnterReachesTheEdit()
{
    num_->setFocus();
    QSignalSpy returns(num_, &QLineEdit::returnPressed);
    QSignalSpy errors(num_, &TDdhNumEdit::OnInputError);
    Send(num_, {Key(Qt::Key_Return, Qt::NoModifier, u"\r"_s), Key(Qt::Key_Enter, Qt::KeypadModifier, u"\r"_s)});
    QCOMPARE(returns.count(), 2);
    QCOMPARE(errors.count(), 0);
}

void TestEditControls::numPasteIsNotFiltered()
{
    num_->setFocus();
    num_->clear();
    QSignalSpy spy(num_, &TDdhNumEdit::OnInputError);
    QGuiApplication::clipboard()->setText(u"12x"_s);
    num_->paste();
    QCOMPARE(num_->text(), u"12x"_s);
    QCOMPARE(num_->Value(), 0);
    QCOMPARE(spy.count(), 0);
}

void TestEditControls::numSetValue_data()
{
    QTest::addColumn<std::int32_t>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << std::int32_t {0} << u"0"_s;
    QTest::newRow("negative") << std::int32_t {-5} << u"-5"_s;
    QTest::newRow("no grouping") << std::int32_t {1234567} << u"1234567"_s;
    QTest::newRow("largest") << std::numeric_limits<std::int32_t>::max() << u"2147483647"_s;
    QTest::newRow("smallest") << std::numeric_limits<std::int32_t>::min() << u"-2147483648"_s;
}

void TestEditControls::numSetValue()
{
    QFETCH(std::int32_t, value);
    QFETCH(QString, text);
    // A locale that groups digits and has its own minus form must not change the text.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    num_->SetValue(value);
    QLocale::setDefault(previous);
    QCOMPARE(num_->text(), text);
    QCOMPARE(num_->Value(), value);
}

void TestEditControls::numValueReadsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::int32_t>("value");
    QTest::newRow("leading zeros") << u"007"_s << std::int32_t {7};
    QTest::newRow("leading blanks") << u"  42"_s << std::int32_t {42};
    QTest::newRow("trailing blank") << u"42 "_s << std::int32_t {0};
    QTest::newRow("hexadecimal") << u"$1F"_s << std::int32_t {31};
    QTest::newRow("empty") << QString() << std::int32_t {0};
    QTest::newRow("too large") << u"2147483648"_s << std::int32_t {0};
    QTest::newRow("not ASCII") << u"\u0663"_s << std::int32_t {0};
}

void TestEditControls::numValueReadsTheText()
{
    QFETCH(QString, text);
    QFETCH(std::int32_t, value);
    num_->SetValue(99);
    num_->setText(text);
    QCOMPARE(num_->Value(), value);
}

// ---- The time edit ----

void TestEditControls::timeDefaults()
{
    const TTimeMaskEdit fresh;
    QCOMPARE(fresh.text(), u"00:00"_s);
    QCOMPARE(fresh.TimeSeparator(), ':');
    QVERIFY(fresh.IsComplete());
}

void TestEditControls::timeSetTextDisplay_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("atRest");
    QTest::addColumn<QString>("editing");
    QTest::addColumn<bool>("complete");
    QTest::newRow("two hour digits") << u"09:05"_s << u"09:05"_s << u"09:05"_s << true;
    QTest::newRow("leading blank") << u" 9:05"_s << u" 9:05"_s << u"_9:05"_s << true;
    QTest::newRow("underscore as empty") << u"_9:05"_s << u" 9:05"_s << u"_9:05"_s << true;
    QTest::newRow("one hour digit") << u"9:05"_s << u" 9:05"_s << u"_9:05"_s << true;
    QTest::newRow("one minute digit") << u"12:3"_s << u"12:3 "_s << u"12:3_"_s << false;
    QTest::newRow("other separator") << u"12.30"_s << u"12:30"_s << u"12:30"_s << true;
    QTest::newRow("empty") << QString() << u"  :  "_s << u"__:__"_s << false;
    QTest::newRow("too long") << u"123:456"_s << u"23:45"_s << u"23:45"_s << true;
    QTest::newRow("digits only") << u"123"_s << u"12:3 "_s << u"12:3_"_s << false;
    QTest::newRow("letters") << u"ab:cd"_s << u"  :  "_s << u"__:__"_s << false;
}

void TestEditControls::timeSetTextDisplay()
{
    QFETCH(QString, input);
    QFETCH(QString, atRest);
    QFETCH(QString, editing);
    QFETCH(bool, complete);

    time_->setText(input);
    QCOMPARE(time_->text(), atRest);
    QCOMPARE(time_->IsComplete(), complete);

    FocusTime();
    QCOMPARE(time_->text(), editing);
    QCOMPARE(time_->IsComplete(), complete);

    // Set while the field has the focus, the text shows in the editing form.
    time_->setText(input);
    QCOMPARE(time_->text(), editing);

    other_->setFocus();
    QCOMPARE(time_->text(), atRest);
}

void TestEditControls::timeTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("editing");
    QTest::addColumn<QString>("atRest");
    QTest::newRow("four digits") << u"0930"_s << u"09:30"_s << u"09:30"_s;
    QTest::newRow("with the separator") << u"09:30"_s << u"09:30"_s << u"09:30"_s;
    QTest::newRow("leading blank") << u" 905"_s << u"_9:05"_s << u" 9:05"_s;
    QTest::newRow("one hour digit and the separator") << u"9:05"_s << u"_9:05"_s << u" 9:05"_s;
    QTest::newRow("letters refused") << u"1a2b3-0"_s << u"12:30"_s << u"12:30"_s;
    QTest::newRow("blank after the first position refused") << u"1 2 3 0"_s << u"12:30"_s << u"12:30"_s;
    QTest::newRow("digits past the end refused") << u"123456"_s << u"12:34"_s << u"12:34"_s;
    QTest::newRow("other separator refused") << u"1.2.30"_s << u"12:30"_s << u"12:30"_s;
}

void TestEditControls::timeTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, editing);
    QFETCH(QString, atRest);

    // Tab into the field selects all of it, so typing starts over.
    FocusTime();
    QVERIFY(time_->hasSelectedText());
    QTest::keyClicks(time_, typed);
    QCOMPARE(time_->text(), editing);
    QVERIFY(time_->isModified());

    QSignalSpy exited(time_, &TTimeMaskEdit::Exited);
    QTest::keyClick(time_, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), other_);
    QCOMPARE(time_->text(), atRest);
    QCOMPARE(exited.count(), 1);
    QCOMPARE(boxes_->Count(), std::size_t {0});
}

void TestEditControls::timeEditingKeys_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength"); // 0: the cursor stands at selStart
    QTest::addColumn<QList<Stroke>>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selected"); // the selection's length afterwards

    const QString t = u"12:34"_s;
    const Stroke backspace = Key(Qt::Key_Backspace, Qt::NoModifier, u"\b"_s);
    const Stroke del = Key(Qt::Key_Delete);
    QTest::newRow("digit overwrites") << t << 0 << 0 << QList {Char('7')} << u"72:34"_s << 1 << 0;
    QTest::newRow("digit steps over the separator") << t << 1 << 0 << QList {Char('7')} << u"17:34"_s << 3 << 0;
    QTest::newRow("digit at the separator") << t << 2 << 0 << QList {Char('7')} << u"12:74"_s << 4 << 0;
    QTest::newRow("digit at the end") << t << 5 << 0 << QList {Char('7')} << t << 5 << 0;
    QTest::newRow("backspace at the end") << t << 5 << 0 << QList {backspace} << u"12:3_"_s << 4 << 0;
    QTest::newRow("backspace after the separator") << t << 3 << 0 << QList {backspace} << u"1_:34"_s << 1 << 0;
    QTest::newRow("backspace at the start") << t << 0 << 0 << QList {backspace} << t << 0 << 0;
    QTest::newRow("backspace three times")
        << t << 5 << 0 << QList {backspace, backspace, backspace} << u"1_:__"_s << 1 << 0;
    QTest::newRow("delete at the start") << t << 0 << 0 << QList {del} << u"_2:34"_s << 0 << 0;
    QTest::newRow("delete at the separator") << t << 2 << 0 << QList {del} << u"12:_4"_s << 3 << 0;
    QTest::newRow("delete at the end") << t << 5 << 0 << QList {del} << t << 5 << 0;
    QTest::newRow("selection then digit") << t << 1 << 3 << QList {Char('5')} << u"15:_4"_s << 3 << 0;
    QTest::newRow("selection then backspace") << t << 0 << 5 << QList {backspace} << u"__:__"_s << 0 << 0;
    QTest::newRow("selection then delete") << t << 3 << 2 << QList {del} << u"12:__"_s << 3 << 0;
    QTest::newRow("selection then blank") << t << 0 << 2 << QList {Char(' ')} << u"__:34"_s << 1 << 0;
    QTest::newRow("selection stays on a refused key") << t << 0 << 5 << QList {Char('x')} << t << 5 << 5;
    QTest::newRow("separator moves a single hour digit")
        << u"1"_s << 1 << 0 << QList {Char(':')} << u"_1:__"_s << 3 << 0;
    QTest::newRow("separator after two hour digits") << t << 1 << 0 << QList {Char(':')} << t << 3 << 0;
    QTest::newRow("separator in the minutes refused") << t << 4 << 0 << QList {Char(':')} << t << 4 << 0;
    QTest::newRow("arrows, home and end")
        << t << 5 << 0 << QList {Key(Qt::Key_Home), Key(Qt::Key_Right), Char('9'), Key(Qt::Key_End), Key(Qt::Key_Left)}
        << u"19:34"_s << 4 << 0;
    QTest::newRow("Ctrl+Backspace clears one position")
        << t << 5 << 0 << QList {Key(Qt::Key_Backspace, Qt::ControlModifier)} << u"12:3_"_s << 4 << 0;
    QTest::newRow("other Ctrl keys do not edit")
        << t << 0 << 0 << QList {Ctrl(Qt::Key_K), Ctrl(Qt::Key_U), Ctrl(Qt::Key_D)} << t << 0 << 0;
    QTest::newRow("undo abandons the changes")
        << t << 0 << 0 << QList {Char('9'), Char('9'), Key(Qt::Key_Z, Qt::ControlModifier)} << t << 0 << 0;
}

void TestEditControls::timeEditingKeys()
{
    QFETCH(QString, initial);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QList<Stroke>, keys);
    QFETCH(QString, expected);
    QFETCH(int, cursor);
    QFETCH(int, selected);

    time_->setText(initial);
    FocusTime();
    if (selLength > 0)
        time_->setSelection(selStart, selLength);
    else
        time_->setCursorPosition(selStart);

    Send(time_, keys);
    QCOMPARE(time_->text(), expected);
    QCOMPARE(time_->cursorPosition(), cursor);
    QCOMPARE(time_->selectedText().size(), selected);
}

void TestEditControls::timeClipboardKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::newRow("paste digits") << Qt::Key_V << u"0930"_s << u"09:30"_s << u"0930"_s;
    QTest::newRow("paste a time") << Qt::Key_V << u"21:45"_s << u"21:45"_s << u"21:45"_s;
    QTest::newRow("paste letters") << Qt::Key_V << u"ab"_s << u"12:34"_s << u"ab"_s;
    QTest::newRow("cut") << Qt::Key_X << u"x"_s << u"__:__"_s << u"12:34"_s;
    QTest::newRow("copy") << Qt::Key_C << u"x"_s << u"12:34"_s << u"12:34"_s;
}

void TestEditControls::timeClipboardKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, clipboard);
    QFETCH(QString, expected);
    QFETCH(QString, clipboardAfter);

    time_->setText(u"12:34"_s);
    FocusTime();
    time_->selectAll();
    QGuiApplication::clipboard()->setText(clipboard);
    QTest::keyClick(time_, key, Qt::ControlModifier);
    QCOMPARE(time_->text(), expected);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
}

void TestEditControls::timeContextMenuPastesIntoThePositions()
{
    time_->setText(u"12:34"_s);
    FocusTime();
    time_->selectAll();
    QGuiApplication::clipboard()->setText(u"0930"_s);

    QStringList entries;
    QTimer::singleShot(0, time_, [&] {
        // The menu's loop ends only when the menu closes: a failed check must not leave it open.
        const auto closeMenu = qScopeGuard([] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            entries << action->text().section(u'\t', 0, 0);
            if (action->text().startsWith(u"&Paste"_s))
                action->trigger();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), time_->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(time_, &event);

    QCOMPARE(entries, (QStringList {u"&Undo"_s, u"Cu&t"_s, u"&Copy"_s, u"&Paste"_s, u"Delete"_s, u"Select All"_s}));
    QCOMPARE(time_->text(), u"09:30"_s);
}

void TestEditControls::timeInputMethodCommitIsTyped()
{
    time_->setText(u"12:34"_s);
    FocusTime();
    time_->setCursorPosition(3);
    QInputMethodEvent event;
    event.setCommitString(u"5x9"_s);
    QApplication::sendEvent(time_, &event);
    QCOMPARE(time_->text(), u"12:59"_s);
    QVERIFY(time_->isModified());
}

void TestEditControls::timeSeparator()
{
    time_->setText(u"09:30"_s);
    time_->SetTimeSeparator('.');
    QCOMPARE(time_->TimeSeparator(), '.');
    QCOMPARE(time_->text(), u"09.30"_s);

    TTimeMaskEdit fresh;
    fresh.SetTimeSeparator('.');
    QCOMPARE(fresh.text(), u"00.00"_s);

    // The regional separator is the one that is typed; the colon is no longer one.
    FocusTime();
    QTest::keyClicks(time_, u"9:.05"_s);
    QCOMPARE(time_->text(), u"_9.05"_s);
    other_->setFocus();
    QCOMPARE(time_->text(), u" 9.05"_s);

    // Escape brings back the text from focus-in with the separator set meanwhile.
    FocusTime();
    QTest::keyClicks(time_, u"1"_s);
    time_->SetTimeSeparator('h');
    QTest::keyClick(time_, Qt::Key_Escape);
    QCOMPARE(time_->text(), u"_9h05"_s);
}

void TestEditControls::timeLeavingCompleteEmitsExited()
{
    FocusTime();
    QTest::keyClicks(time_, u"2315"_s);
    QSignalSpy exited(time_, &TTimeMaskEdit::Exited);
    QSignalSpy refused(time_, &TTimeMaskEdit::ExitRefused);
    other_->setFocus();
    QCOMPARE(exited.count(), 1);
    QCOMPARE(refused.count(), 0);
    QCOMPARE(QApplication::focusWidget(), other_);
    QCOMPARE(boxes_->Count(), std::size_t {0});
    QCOMPARE(time_->text(), u"23:15"_s);

    // Switching windows is no leaving.
    FocusTime();
    exited.clear();
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(time_, &out);
    QCOMPARE(exited.count(), 0);
}

void TestEditControls::timeLeavingChangedIncompleteIsRefused()
{
    time_->setText(u"12:34"_s);
    FocusTime();
    QTest::keyClicks(time_, u"9"_s);
    QCOMPARE(time_->text(), u"9_:__"_s);

    QSignalSpy exited(time_, &TTimeMaskEdit::Exited);
    QSignalSpy refused(time_, &TTimeMaskEdit::ExitRefused);
    QTest::keyClick(time_, Qt::Key_Tab);

    QCOMPARE(boxes_->Count(), std::size_t {1});
    const TMessageBoxRequest box = boxes_->Last();
    QCOMPARE(box.text, kInvalidInput);
    QCOMPARE(box.flags & mb::IconMask, mb::IconError);
    QCOMPARE(QString::fromStdString(box.caption), ApplicationTitle());
    QCOMPARE(QApplication::focusWidget(), time_);
    QCOMPARE(refused.count(), 1);
    QCOMPARE(exited.count(), 0);
    QCOMPARE(time_->text(), u"9_:__"_s);

    // Taking the focus back keeps the editing going: a second try is refused the same way.
    other_->setFocus();
    QCOMPARE(boxes_->Count(), std::size_t {2});
    QCOMPARE(QApplication::focusWidget(), time_);
    QCOMPARE(refused.count(), 2);

    // Escape brings back the text the field had before the first try.
    QTest::keyClick(time_, Qt::Key_Escape);
    QCOMPARE(time_->text(), u"12:34"_s);
    QVERIFY(!time_->isModified());
    QTest::keyClick(time_, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), other_);
    QCOMPARE(exited.count(), 1);
    QCOMPARE(boxes_->Count(), std::size_t {2});
}

void TestEditControls::timeLeavingUnchangedIncompleteIsLetGo_data()
{
    QTest::addColumn<bool>("setWhileFocused");
    QTest::newRow("set before the focus came") << false;
    QTest::newRow("set while the field has the focus") << true;
}

void TestEditControls::timeLeavingUnchangedIncompleteIsLetGo()
{
    QFETCH(bool, setWhileFocused);
    if (!setWhileFocused)
        time_->setText(u"12:3"_s);
    FocusTime();
    if (setWhileFocused)
        time_->setText(u"12:3"_s);
    QVERIFY(!time_->IsComplete());

    QSignalSpy exited(time_, &TTimeMaskEdit::Exited);
    QSignalSpy refused(time_, &TTimeMaskEdit::ExitRefused);
    QTest::keyClick(time_, Qt::Key_Tab);
    QCOMPARE(boxes_->Count(), std::size_t {0});
    QCOMPARE(QApplication::focusWidget(), other_);
    QCOMPARE(exited.count(), 1);
    QCOMPARE(refused.count(), 0);
    QCOMPARE(time_->text(), u"12:3 "_s);
}

void TestEditControls::timeEscapeRestoresTheTextFromFocusIn()
{
    time_->setText(u" 7:45"_s);
    FocusTime();
    QTest::keyClicks(time_, u"1830"_s);
    QCOMPARE(time_->text(), u"18:30"_s);
    QVERIFY(time_->isModified());

    QVERIFY(Accepted(time_, Qt::Key_Escape, u"\x1b"_s));
    QCOMPARE(time_->text(), u"_7:45"_s);
    QVERIFY(!time_->isModified());

    // The field remembers the text of the latest focus-in.
    QTest::keyClicks(time_, u"0"_s);
    other_->setFocus();
    QCOMPARE(time_->text(), u"07:45"_s);
    FocusTime();
    QTest::keyClicks(time_, u"1"_s);
    QTest::keyClick(time_, Qt::Key_Escape);
    QCOMPARE(time_->text(), u"07:45"_s);

    // The numeric edit leaves Escape to its window.
    QVERIFY(!Accepted(num_, Qt::Key_Escape, u"\x1b"_s));
}

void TestEditControls::timeEscapeDoesNotCloseADialog()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new TTimeMaskEdit(&dialog);
    layout->addWidget(edit);
    layout->addWidget(new QLineEdit(&dialog));
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QTest::keyClicks(edit, u"1"_s);
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(edit->text(), u"00:00"_s);
}

void TestEditControls::timeLeavingThroughAPageChange_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("atRest");
    QTest::newRow("complete") << Qt::Key_1 << true << u"10:00"_s;
    QTest::newRow("incomplete") << Qt::Key_Backspace << false << u"00:0 "_s;
}

void TestEditControls::timeLeavingThroughAPageChange()
{
    QFETCH(Qt::Key, key);
    QFETCH(bool, complete);
    QFETCH(QString, atRest);

    QTabWidget tabs;
    auto* page = new QWidget;
    auto* edit = new TTimeMaskEdit(page);
    (new QVBoxLayout(page))->addWidget(edit);
    auto* second = new QLineEdit;
    tabs.addTab(page, u"Time"_s);
    tabs.addTab(second, u"Other"_s);
    tabs.show();
    tabs.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tabs));
    QSignalSpy exited(edit, &TTimeMaskEdit::Exited);
    QSignalSpy refused(edit, &TTimeMaskEdit::ExitRefused);

    edit->setFocus();
    edit->setCursorPosition(key == Qt::Key_Backspace ? 5 : 0);
    QTest::keyClick(edit, key);
    tabs.setCurrentIndex(1);

    // The hidden field cannot hold the focus; an incomplete text is reported once all the same.
    QCOMPARE(QApplication::focusWidget(), second);
    QCOMPARE(edit->text(), atRest);
    QCOMPARE(exited.count(), complete ? 1 : 0);
    QCOMPARE(refused.count(), complete ? 0 : 1);
    QCOMPARE(boxes_->Count(), std::size_t {complete ? 0u : 1u});
    if (!complete)
        QCOMPARE(boxes_->Last().text, kInvalidInput);
}

void TestEditControls::timeClosingTheWindowChecksNothing()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new TTimeMaskEdit(&dialog);
    auto* next = new QLineEdit(&dialog);
    layout->addWidget(edit);
    layout->addWidget(next);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    edit->setSelection(0, 2);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), u"__:00"_s);

    QSignalSpy exited(edit, &TTimeMaskEdit::Exited);
    QSignalSpy refused(edit, &TTimeMaskEdit::ExitRefused);
    dialog.hide();
    // Another window takes over, as when the dialog closes over the main window.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QCOMPARE(boxes_->Count(), std::size_t {0});
    QCOMPARE(exited.count(), 0);
    QCOMPARE(refused.count(), 0);
    QCOMPARE(edit->text(), u"  :00"_s);

    // Shown again, the field starts a new editing: the text it has now counts as unchanged.
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(edit->text(), u"__:00"_s);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
    QCOMPARE(exited.count(), 1);
    QCOMPARE(refused.count(), 0);
    QCOMPARE(boxes_->Count(), std::size_t {0});
}

MARLOBE_GUI_TEST_MAIN(TestEditControls)
#include "tst_editcontrols.moc"
