#pragma once

#include "core/settings/IniDocument.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>

class TiniSource;

// The components of one owner in the order they were made. A form's INI controls sit inside group boxes
// and pages, so the widget tree says nothing about the order in which they are to be read and written;
// this list does. It holds its components weakly: Qt parents own them.
class TComponents final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TComponents)

public:
    // The owner's list, made as a child of the owner when it has none yet.
    static TComponents& Of(QObject* owner);

    void Add(QObject* component);
    // Takes the component out of the list. When it is a source, the controls of this owner that are bound
    // to it are unbound, so that none of them keeps writing through a source the owner gave up.
    void RemoveComponent(QObject* component);
    // In the order added; components destroyed since are left out.
    QList<QObject*> List() const;

private:
    explicit TComponents(QObject* owner);

    QList<QPointer<QObject>> components_;
};

// One INI file that the controls of the same owner are bound to; it loads, saves, clears and compares
// them all in the owner's component order. The file is read once into a document that the controls
// read from, and a save lets every control write into the document and then replaces the file once, so
// that no reader of the file ever sees it half-saved.
class TiniSource final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TiniSource)

public:
    explicit TiniSource(QObject* owner);

    const std::string& Filename() const { return filename_; }
    void SetFilename(std::string filename) { filename_ = std::move(filename); }
    // How keys are matched: the profile rules unless the file is read by another program.
    TIniRules Rules() const { return document_.Rules(); }
    void SetRules(TIniRules rules) { document_ = TIniDocument(rules); }
    // Given to a file that a save creates; see ReplaceFileContents.
    void SetNewFileMode(std::optional<unsigned> mode) { newFileMode_ = mode; }

    // Every bound edit, check box and section memo reads its value. Errors go to the caller.
    void loadFromFile();
    // The memos first, since each replaces its whole section and would drop a key of it written earlier;
    // then the edits and check boxes write their keys; then the file is replaced once. When that fails,
    // nothing is written and every control keeps its last value.
    void saveToFile();
    // Empties the bound controls (check boxes take their default) without touching the file.
    void clear();
    // Whether an edit or a check box differs from what was last loaded or saved.
    bool IsChanged() const;

    // The steps of the two above, for a window that works on the document in between.
    // Reads the file into the document: a missing file, or something that is no regular file, reads as
    // empty; `osError` gets the reason of a failure.
    TReadStatus ReadFile(int* osError = nullptr);
    // As ReadFile, for a save: a file that exists but cannot be read is not replaced by one holding only
    // the controls' keys, so EFileError("Unable to write to <file> (<reason>)").
    void ReadFileForSave();
    // The bound controls read from the document, or write into it (returning how many did); the file is
    // not touched.
    void LoadControls();
    int WriteControls();
    // Replaces the file with the document; `dropModeBits` as for ReplaceFileContents.
    void WriteFile(unsigned dropModeBits = 0);
    // Every bound edit and check box takes what it holds as its last saved value.
    void MarkSaved();
    TIniDocument& Document() { return document_; }

private:
    QObject* owner_;
    std::string filename_;
    TIniDocument document_;
    TReadStatus readStatus_ = TReadStatus::Missing;
    std::optional<unsigned> newFileMode_;
};

// A line edit holding the value of one key.
class TiniStringEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TiniStringEdit)

public:
    explicit TiniStringEdit(QObject* owner, QWidget* parent = nullptr);

    const QString& ValueName() const { return valueName_; }
    void SetValueName(QString name) { valueName_ = std::move(name); }
    const QString& Section() const { return section_; }
    void SetSection(QString section) { section_ = std::move(section); }
    // Shown when the key is absent.
    const QString& DefaultReturn() const { return defaultReturn_; }
    void SetDefaultReturn(QString value) { defaultReturn_ = std::move(value); }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    TiniSource* IniFile() const { return iniFile_; }
    void SetIniFile(TiniSource* source) { iniFile_ = source; }

    // Both do nothing while unbound; each reads the file, and the save replaces it.
    void LoadFromFile();
    // An empty text removes the key.
    void SaveToFile();

    // Whether the text differs from what was last loaded or saved, letter case included.
    bool ChangedSinceLoad() const { return text() != lastText_; }

    void LoadFrom(const TIniDocument& document);
    // A text the user left as it was loaded does not touch a key that is there: its line keeps its bytes,
    // which the text may not stand for (bytes that are no UTF-8 show as replacement characters).
    void WriteInto(TIniDocument& document) const;

private:
    friend class TiniSource;

    QString lastText_;
    QString valueName_;
    QString section_;
    QString defaultReturn_;
    bool required_ = false;
    QPointer<TiniSource> iniFile_;
};

// A check box holding one key as one of two words.
class TiniCheckBox final : public QCheckBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TiniCheckBox)

public:
    explicit TiniCheckBox(QObject* owner, QWidget* parent = nullptr);

    const QString& ValueName() const { return valueName_; }
    void SetValueName(QString name) { valueName_ = std::move(name); }
    const QString& Section() const { return section_; }
    void SetSection(QString section) { section_ = std::move(section); }
    // Read in place of an absent key.
    const QString& DefaultReturn() const { return defaultReturn_; }
    void SetDefaultReturn(QString value) { defaultReturn_ = std::move(value); }
    const QString& ValueOn() const { return valueOn_; }
    void SetValueOn(QString value) { valueOn_ = std::move(value); }
    const QString& ValueOff() const { return valueOff_; }
    void SetValueOff(QString value) { valueOff_ = std::move(value); }
    // Further words read as on or off, as the file's reader takes them; only ValueOn and ValueOff are written.
    void SetOtherWords(QStringList on, QStringList off)
    {
        otherOn_ = std::move(on);
        otherOff_ = std::move(off);
    }
    // Taken for a value that is neither word; a box left in it is not written unless Required.
    bool DefaultChecked() const { return defaultChecked_; }
    void SetDefaultChecked(bool checked) { defaultChecked_ = checked; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    TiniSource* IniFile() const { return iniFile_; }
    void SetIniFile(TiniSource* source) { iniFile_ = source; }

    // Both do nothing while unbound; each reads the file, and the save replaces it.
    void LoadFromFile();
    void SaveToFile();

    void LoadFrom(const TIniDocument& document);
    void WriteInto(TIniDocument& document) const;

private:
    friend class TiniSource;

    bool lastChecked_ = false;
    QString valueName_;
    QString section_;
    QString defaultReturn_;
    QString valueOn_;
    QString valueOff_;
    QStringList otherOn_;
    QStringList otherOff_;
    bool defaultChecked_ = false;
    bool required_ = false;
    QPointer<TiniSource> iniFile_;
};

// A memo whose lines are the body of one section, kept line for line as the file has them.
class TiniSectionMemo final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TiniSectionMemo)

public:
    explicit TiniSectionMemo(QObject* owner, QWidget* parent = nullptr);

    const QString& Section() const { return section_; }
    void SetSection(QString section) { section_ = std::move(section); }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    TiniSource* IniFile() const { return iniFile_; }
    void SetIniFile(TiniSource* source) { iniFile_ = source; }

    // Each line is followed by a break, so an empty last line survives a round trip; a break at the very
    // end of the text gives no line.
    QStringList Lines() const;
    void SetLines(const QStringList& lines);

    // The name between the brackets when the line is a header: longer than two characters, "[" first and
    // "]" last, with nothing before the bracket. Empty for any other line.
    static QString GetSectionName(const QString& line);

    // Both do nothing while unbound; each reads the file, and the save replaces it.
    void LoadFromFile();
    // Replaces the section where it stands, appends it when absent, removes it when the memo is empty.
    void SaveToFile();

    // `status` is how the document was read: a missing or unreadable file raises "Cannot open file".
    void LoadFrom(const TIniDocument& document, TReadStatus status);
    void WriteInto(TIniDocument& document) const;

private:
    QString section_;
    bool required_ = false;
    QPointer<TiniSource> iniFile_;
};
