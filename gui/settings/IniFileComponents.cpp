/*
 * Ties edits, check boxes and section memos to keys or whole sections of an INI file. Controls and
 * sources enter their owner's component list when constructed, and a source finds its controls by
 * walking that list and taking those bound to it. A load reads the file into the source's document
 * and lets the controls read from there. A save reads the file again, lets the controls change the
 * document, replaces the file and only then records the new last values. A control's own load or
 * save takes the same path through the same shared document, for itself alone.
 */
#include "gui/settings/IniFileComponents.h"

#include "core/settings/LineFile.h"
#include "core/util/Errors.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

QString FromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The source a control of this owner is bound to, or null for anything that is no INI control.
TiniSource* BoundSource(QObject* component)
{
    // The control classes have no common base that offers IniFile(), so each is tried in turn.
    // Null also stands for a control that is not bound, which is why callers compare the result
    // with a source that is not null.
    if (auto* edit = qobject_cast<TiniStringEdit*>(component)) {
        return edit->IniFile();
    }
    if (auto* box = qobject_cast<TiniCheckBox*>(component)) {
        return box->IniFile();
    }
    if (auto* memo = qobject_cast<TiniSectionMemo*>(component)) {
        return memo->IniFile();
    }
    return nullptr;
}

void Unbind(QObject* component)
{
    if (auto* edit = qobject_cast<TiniStringEdit*>(component)) {
        edit->SetIniFile(nullptr);
    } else if (auto* box = qobject_cast<TiniCheckBox*>(component)) {
        box->SetIniFile(nullptr);
    } else if (auto* memo = qobject_cast<TiniSectionMemo*>(component)) {
        memo->SetIniFile(nullptr);
    }
}

// Without an owner the control is in no list, so no source reaches it in its walks; its own
// LoadFromFile and SaveToFile still work once it is bound.
void Register(QObject* owner, QObject* component)
{
    if (owner != nullptr) {
        TComponents::Of(owner).Add(component);
    }
}

// Works because a header's name is never empty: "[a]" gives "a", while "[]" is too short to be a
// header and counts as an ordinary line.
bool IsSectionHeader(const QString& line)
{
    return !TiniSectionMemo::GetSectionName(line).isEmpty();
}

std::string HeaderLine(const QString& section)
{
    return Utf8('['_L1 + section + ']'_L1);
}

// The memo's header is the whole line, in any letter case; its first occurrence counts.
std::size_t HeaderIndex(const TIniDocument& document, const std::string& header)
{
    for (std::size_t i = 0; i < document.LineCount(); ++i) {
        if (SameTextIgnoringAsciiCase(document.Line(i), header)) {
            return i;
        }
    }
    return TIniDocument::npos;
}

} // namespace

// ---- TComponents ----

TComponents::TComponents(QObject* owner)
    : QObject(owner)
{
}

TComponents& TComponents::Of(QObject* owner)
{
    Q_ASSERT(owner != nullptr);
    // Direct children only, since an object further down may be an owner with a list of its own,
    // which must not be taken for this one.
    if (auto* found = owner->findChild<TComponents*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *found;
    }
    return *new TComponents(owner);
}

void TComponents::Add(QObject* component)
{
    // The duplicate test looks at live components only, so a new object that happens to get the
    // address of a destroyed one is still added.
    if (component != nullptr && !List().contains(component)) {
        components_.append(component);
    }
}

void TComponents::RemoveComponent(QObject* component)
{
    // Entries of destroyed components are swept out here as well; List only skips them.
    components_.removeIf([component](const QPointer<QObject>& held) { return held.isNull() || held == component; });
    auto* source = qobject_cast<TiniSource*>(component);
    if (source == nullptr) {
        return;
    }
    for (QObject* other : List()) {
        if (BoundSource(other) == source) {
            Unbind(other);
        }
    }
}

// Returns a copy, so a loop over it is not disturbed when the list itself changes. The pointers in
// it are plain ones: nothing done in such a loop may destroy a component that is still to come.
QList<QObject*> TComponents::List() const
{
    QList<QObject*> live;
    live.reserve(components_.size());
    for (const QPointer<QObject>& component : components_) {
        if (!component.isNull()) {
            live.append(component.data());
        }
    }
    return live;
}

// ---- TiniSource ----

TiniSource::TiniSource(QObject* owner)
    : QObject(owner)
    , owner_(owner)
{
    Register(owner, this);
}

TReadStatus TiniSource::ReadFile(int* osError)
{
    // The status is kept because LoadControls may run later, and a memo needs it to tell a missing
    // file from one that merely lacks its section.
    readStatus_ = document_.Load(filename_, osError);
    return readStatus_;
}

void TiniSource::ReadFileForSave()
{
    int error = 0;
    // Only Failed stops a save. A missing file passes, and the save then creates it.
    if (ReadFile(&error) == TReadStatus::Failed) {
        throw EFileError("Unable to write to " + filename_ + " (" + OsErrorText(error) + ")");
    }
}

void TiniSource::LoadControls()
{
    if (owner_ == nullptr) {
        return;
    }
    for (QObject* component : TComponents::Of(owner_).List()) {
        if (BoundSource(component) != this) {
            continue;
        }
        if (auto* edit = qobject_cast<TiniStringEdit*>(component)) {
            edit->LoadFrom(document_);
        } else if (auto* box = qobject_cast<TiniCheckBox*>(component)) {
            box->LoadFrom(document_);
        } else if (auto* memo = qobject_cast<TiniSectionMemo*>(component)) {
            // A memo throws when the file is missing or unreadable, which ends the walk: controls
            // ahead of it in the list have loaded, those after it keep what they show.
            memo->LoadFrom(document_, readStatus_);
        }
    }
}

// Counts the bound controls, not the changes: an edit that leaves its key alone counts too, so a
// save with nothing changed still replaces the file.
int TiniSource::WriteControls()
{
    int written = 0;
    if (owner_ == nullptr) {
        return written;
    }
    // Sections first: a memo replaces its whole section, which would drop a key of it written earlier.
    for (QObject* component : TComponents::Of(owner_).List()) {
        if (auto* memo = qobject_cast<TiniSectionMemo*>(component); memo != nullptr && memo->IniFile() == this) {
            memo->WriteInto(document_);
            ++written;
        }
    }
    for (QObject* component : TComponents::Of(owner_).List()) {
        if (BoundSource(component) != this) {
            continue;
        }
        if (auto* edit = qobject_cast<TiniStringEdit*>(component)) {
            edit->WriteInto(document_);
            ++written;
        } else if (auto* box = qobject_cast<TiniCheckBox*>(component)) {
            box->WriteInto(document_);
            ++written;
        }
    }
    return written;
}

// Writes out the whole document, so the document must have been read from this file shortly
// before; otherwise the file's other keys would be lost.
void TiniSource::WriteFile(unsigned dropModeBits)
{
    document_.Save(filename_, "Unable to write to " + filename_, newFileMode_, dropModeBits);
}

// Belongs after WriteFile: when that throws, the old last values stay and IsChanged goes on
// reporting the unsaved edits. Memos keep no last value, so they are left out here and in
// IsChanged.
void TiniSource::MarkSaved()
{
    if (owner_ == nullptr) {
        return;
    }
    for (QObject* component : TComponents::Of(owner_).List()) {
        if (BoundSource(component) != this) {
            continue;
        }
        if (auto* edit = qobject_cast<TiniStringEdit*>(component)) {
            edit->lastText_ = edit->text();
        } else if (auto* box = qobject_cast<TiniCheckBox*>(component)) {
            box->lastChecked_ = box->isChecked();
        }
    }
}

void TiniSource::loadFromFile()
{
    ReadFile();
    LoadControls();
}

void TiniSource::saveToFile()
{
    // Reading again keeps what others wrote to the file since the load. It also discards changes
    // made only in the document.
    ReadFileForSave();
    // Without a bound control there is nothing to save, and the file is not touched.
    if (WriteControls() == 0) {
        return;
    }
    WriteFile();
    MarkSaved();
}

// The last values stay as they were, so a cleared control counts as changed. An edit loaded as
// "abc" becomes empty, IsChanged turns true, and the next save removes its key.
void TiniSource::clear()
{
    if (owner_ == nullptr) {
        return;
    }
    for (QObject* component : TComponents::Of(owner_).List()) {
        if (BoundSource(component) != this) {
            continue;
        }
        if (auto* edit = qobject_cast<TiniStringEdit*>(component)) {
            edit->setText(QString());
        } else if (auto* box = qobject_cast<TiniCheckBox*>(component)) {
            box->setChecked(box->DefaultChecked());
        } else if (auto* memo = qobject_cast<TiniSectionMemo*>(component)) {
            memo->SetLines({});
        }
    }
}

// Compares values, so a text changed and then changed back is no change. Before the first load or
// save, an edit is compared with an empty text and a box with unchecked.
bool TiniSource::IsChanged() const
{
    if (owner_ == nullptr) {
        return false;
    }
    for (QObject* component : TComponents::Of(owner_).List()) {
        if (BoundSource(component) != this) {
            continue;
        }
        if (auto* edit = qobject_cast<TiniStringEdit*>(component)) {
            if (edit->text() != edit->lastText_) {
                return true;
            }
        } else if (auto* box = qobject_cast<TiniCheckBox*>(component)) {
            if (box->isChecked() != box->lastChecked_) {
                return true;
            }
        }
    }
    return false;
}

// ---- TiniStringEdit ----

TiniStringEdit::TiniStringEdit(QObject* owner, QWidget* parent)
    : QLineEdit(parent)
{
    Register(owner, this);
}

void TiniStringEdit::LoadFromFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    // This refreshes the document shared by all controls of the source, but the others go on
    // showing their old values.
    iniFile_->ReadFile();
    LoadFrom(iniFile_->Document());
}

void TiniStringEdit::LoadFrom(const TIniDocument& document)
{
    setText(FromUtf8(document.Read(Utf8(section_), Utf8(valueName_), Utf8(defaultReturn_))));
    // Taken from the edit and not from the document, because setText cuts a value longer than
    // maxLength. Compared with the full value, an untouched edit would look changed and the save
    // would shorten the key.
    lastText_ = text();
}

void TiniStringEdit::WriteInto(TIniDocument& document) const
{
    // The key must also be there. With DefaultReturn "80" and no key in the file, the edit shows
    // "80" unchanged, and the save writes "80" to the file.
    if (!ChangedSinceLoad() && document.Read(Utf8(section_), Utf8(valueName_))) {
        return;
    }
    const QString value = text();
    if (value.isEmpty()) {
        // With the key gone, the next load shows DefaultReturn, not an empty text.
        document.Delete(Utf8(section_), Utf8(valueName_));
    } else {
        document.Write(Utf8(section_), Utf8(valueName_), Utf8(value));
    }
}

void TiniStringEdit::SaveToFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    iniFile_->ReadFileForSave();
    WriteInto(iniFile_->Document());
    iniFile_->WriteFile();
    lastText_ = text();
}

// ---- TiniCheckBox ----

TiniCheckBox::TiniCheckBox(QObject* owner, QWidget* parent)
    : QCheckBox(parent)
    , valueOn_(u"1"_s)
    , valueOff_(u"0"_s)
{
    Register(owner, this);
}

void TiniCheckBox::LoadFromFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    iniFile_->ReadFile();
    LoadFrom(iniFile_->Document());
}

void TiniCheckBox::LoadFrom(const TIniDocument& document)
{
    const std::string value = document.Read(Utf8(section_), Utf8(valueName_), Utf8(defaultReturn_));
    const auto isOneOf = [&value](const QString& word, const QStringList& others) {
        return SameTextIgnoringAsciiCase(value, Utf8(word))
            || std::any_of(others.begin(), others.end(),
                [&value](const QString& other) { return SameTextIgnoringAsciiCase(value, Utf8(other)); });
    };
    // The words for on are tried first, so a word in both lists means on. With "yes" among the
    // other on words, "YES" checks the box; a word in neither list leaves the default.
    bool checked = defaultChecked_;
    if (isOneOf(valueOn_, otherOn_)) {
        checked = true;
    } else if (isOneOf(valueOff_, otherOff_)) {
        checked = false;
    }
    setChecked(checked);
    lastChecked_ = checked;
}

void TiniCheckBox::WriteInto(TIniDocument& document) const
{
    const bool checked = isChecked();
    // A box the user left alone keeps its line as the file has it ("use_proxy = yes" stays).
    if (checked == lastChecked_ && document.Read(Utf8(section_), Utf8(valueName_))) {
        return;
    }
    // DefaultReturn must agree with DefaultChecked, since an absent key is read as DefaultReturn
    // first. With DefaultChecked true and DefaultReturn "0", a checked box would lose its key here
    // and load unchecked.
    if (checked == defaultChecked_ && !required_) {
        document.Delete(Utf8(section_), Utf8(valueName_));
    } else {
        document.Write(Utf8(section_), Utf8(valueName_), Utf8(checked ? valueOn_ : valueOff_));
    }
}

void TiniCheckBox::SaveToFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    iniFile_->ReadFileForSave();
    WriteInto(iniFile_->Document());
    iniFile_->WriteFile();
    lastChecked_ = isChecked();
}

// ---- TiniSectionMemo ----

TiniSectionMemo::TiniSectionMemo(QObject* owner, QWidget* parent)
    : QPlainTextEdit(parent)
{
    Register(owner, this);
}

QStringList TiniSectionMemo::Lines() const
{
    // Blocks rather than toPlainText(), which turns no-break spaces into plain ones.
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A block can hold line separators, as Shift+Enter makes them; each part becomes a line of
        // the file.
        lines.append(block.text().split(QChar::LineSeparator));
    }
    // Drops the empty block after the final break. SetLines turns "a" and "" into "a\n\n", which
    // is three blocks, and two lines come back. An empty memo has one empty block and so gives no
    // lines.
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

void TiniSectionMemo::SetLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line + '\n'_L1;
    }
    setPlainText(text);
}

QString TiniSectionMemo::GetSectionName(const QString& line)
{
    if (line.size() > 2 && line.front() == '['_L1 && line.back() == ']'_L1) {
        return line.mid(1, line.size() - 2);
    }
    return QString();
}

void TiniSectionMemo::LoadFromFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    const TReadStatus status = iniFile_->ReadFile();
    LoadFrom(iniFile_->Document(), status);
}

void TiniSectionMemo::LoadFrom(const TIniDocument& document, TReadStatus status)
{
    // Emptied before the status is checked, so a failed load does not leave another file's lines
    // on show. The memo must be bound at this point, as the error text takes the file name from
    // its source.
    SetLines({});
    if (status == TReadStatus::Missing || status == TReadStatus::Failed) {
        throw EFileError("Cannot open file " + iniFile_->Filename());
    }
    const std::size_t header = HeaderIndex(document, HeaderLine(section_));
    if (header == TIniDocument::npos) {
        return;
    }
    QStringList body;
    for (std::size_t i = header + 1; i < document.LineCount(); ++i) {
        const QString text = FromUtf8(document.Line(i));
        if (IsSectionHeader(text)) {
            break;
        }
        body.append(text);
    }
    SetLines(body);
}

void TiniSectionMemo::WriteInto(TIniDocument& document) const
{
    std::size_t insertAt = HeaderIndex(document, HeaderLine(section_));
    if (insertAt != TIniDocument::npos) {
        std::size_t end = insertAt + 1;
        while (end < document.LineCount() && !IsSectionHeader(FromUtf8(document.Line(end)))) {
            ++end;
        }
        document.EraseLines(insertAt, end);
    }
    const QStringList body = Lines();
    if (!body.isEmpty()) {
        if (insertAt == TIniDocument::npos) {
            insertAt = document.LineCount();
        }
        // The header is written as the memo spells it, so "[PROXY]" in the file becomes "[proxy]"
        // when the memo's section is "proxy".
        document.InsertLine(insertAt++, HeaderLine(section_));
        for (const QString& line : body) {
            document.InsertLine(insertAt++, Utf8(line));
        }
    }
}

void TiniSectionMemo::SaveToFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    iniFile_->ReadFileForSave();
    WriteInto(iniFile_->Document());
    iniFile_->WriteFile();
}
