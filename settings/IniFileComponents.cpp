/*
 * Binds Qt line edits, check boxes and text memos to the entries, or to a whole section, of an INI
 * file. Sources and controls that have an owner register with the TComponents list hanging off
 * that owner, and a source finds its controls by walking the list and asking each one which source
 * it is bound to. Edits and check boxes go through IniRead, IniWrite and IniDelete one entry at a
 * time, while a memo reads and rewrites the file as a list of lines. Loading and saving also
 * record the value of an edit or check box, which IsChanged() compares with the present one.
 */
#include "settings/IniFileComponents.h"

#include "settings/IniFile.h"
#include "settings/LineFile.h"

#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>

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

// A control made without an owner is in no list, so a source's bulk operations pass it by; its own
// load and save still work once it is bound.
void Register(QObject* owner, QObject* component)
{
    if (owner != nullptr) {
        TComponents::Of(owner).Add(component);
    }
}

bool IsSectionHeader(const QString& line)
{
    return !TiniSectionMemo::GetSectionName(line).isEmpty();
}

std::string HeaderLine(const QString& section)
{
    return Utf8(QLatin1Char('[') + section + QLatin1Char(']'));
}

} // namespace

// ---- TComponents ----

TComponents::TComponents(QObject* owner)
    : QObject(owner)
{
}

// Creates the list on first use as a child of the owner, so Qt deletes it together with the owner.
// Only direct children are searched; otherwise the list of an owner nested deeper could be taken
// for this one.
TComponents& TComponents::Of(QObject* owner)
{
    Q_ASSERT(owner != nullptr);
    if (auto* found = owner->findChild<TComponents*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *found;
    }
    return *new TComponents(owner);
}

// Null and duplicates are ignored. The order of adding is the order in which a source later visits
// its controls.
void TComponents::Add(QObject* component)
{
    if (component != nullptr && !List().contains(component)) {
        components_.append(component);
    }
}

// The component must still be alive, since it is cast here. Entries whose object is already gone
// are swept out on the same pass. When a source leaves, the controls still bound to it are
// unbound, so that none keeps a pointer to it.
void TComponents::RemoveComponent(QObject* component)
{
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

// A QPointer turns null when its object is destroyed, so dead entries are skipped here and need no
// removal first. The result is a copy, which lets callers loop over it while the list itself
// changes.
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

void TiniSource::loadFromFile()
{
    if (owner_ == nullptr) {
        return;
    }
    for (QObject* component : TComponents::Of(owner_).List()) {
        // The list also holds the sources themselves; BoundSource() gives null for them, so they
        // are skipped here too.
        if (BoundSource(component) != this) {
            continue;
        }
        if (auto* edit = qobject_cast<TiniStringEdit*>(component)) {
            edit->LoadFromFile();
        } else if (auto* box = qobject_cast<TiniCheckBox*>(component)) {
            box->LoadFromFile();
        } else if (auto* memo = qobject_cast<TiniSectionMemo*>(component)) {
            memo->LoadFromFile();
        }
    }
}

void TiniSource::saveToFile()
{
    if (owner_ == nullptr) {
        return;
    }
    // Sections first: a memo replaces its whole section, which would drop a key of it written earlier.
    for (QObject* component : TComponents::Of(owner_).List()) {
        if (auto* memo = qobject_cast<TiniSectionMemo*>(component); memo != nullptr && memo->IniFile() == this) {
            memo->SaveToFile();
        }
    }
    // Memos bound to this source pass the test below but match neither cast, as the first pass has
    // already saved them.
    for (QObject* component : TComponents::Of(owner_).List()) {
        if (BoundSource(component) != this) {
            continue;
        }
        if (auto* edit = qobject_cast<TiniStringEdit*>(component)) {
            edit->SaveToFile();
        } else if (auto* box = qobject_cast<TiniCheckBox*>(component)) {
            box->SaveToFile();
        }
    }
}

// Resets the controls only: the file and the recorded last values stay as they are, so IsChanged()
// is true afterwards if, say, an edit was loaded with "abc". A check box goes back to its default
// state, which need not be unchecked.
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

// Compares edits and check boxes with what their last load or save recorded; memos take no part.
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
    // The owner only decides which list holds the edit; the parent widget passed to QLineEdit is
    // the one that deletes it.
    Register(owner, this);
}

void TiniStringEdit::LoadFromFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    // The default stands in for a missing file or key only; an entry "key=" that is present but
    // empty loads as empty text.
    setText(FromUtf8(IniRead(iniFile_->Filename(), Utf8(section_), Utf8(valueName_), Utf8(defaultReturn_))));
    // Taken from the control, not from the string read, so that text the line edit itself cut, for
    // instance at its maximum length, does not count as a change.
    lastText_ = text();
}

// Empty text is stored as a missing entry, so the next load shows defaultReturn_ in its place. If
// IniWrite throws, lastText_ keeps its old value and the edit still counts as changed.
void TiniStringEdit::SaveToFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    const QString value = text();
    if (value.isEmpty()) {
        IniDelete(iniFile_->Filename(), Utf8(section_), Utf8(valueName_));
    } else {
        IniWrite(iniFile_->Filename(), Utf8(section_), Utf8(valueName_), Utf8(value));
    }
    lastText_ = value;
}

// ---- TiniCheckBox ----

TiniCheckBox::TiniCheckBox(QObject* owner, QWidget* parent)
    : QCheckBox(parent)
{
    Register(owner, this);
}

void TiniCheckBox::LoadFromFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    const std::string value = IniRead(iniFile_->Filename(), Utf8(section_), Utf8(valueName_), Utf8(defaultReturn_));
    // Text that matches neither value leaves the default state. The on value is tested first, so
    // it wins if both are the same.
    bool checked = defaultChecked_;
    if (SameTextIgnoringAsciiCase(value, Utf8(valueOn_))) {
        checked = true;
    } else if (SameTextIgnoringAsciiCase(value, Utf8(valueOff_))) {
        checked = false;
    }
    setChecked(checked);
    lastChecked_ = checked;
}

// The default state is stored by leaving the entry out, unless required_ asks for it in writing. A
// missing entry loads as defaultReturn_, so the state survives a reload only if that text matches
// neither value or the one of the default state.
void TiniCheckBox::SaveToFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    const bool checked = isChecked();
    if (checked == defaultChecked_ && !required_) {
        IniDelete(iniFile_->Filename(), Utf8(section_), Utf8(valueName_));
    } else {
        IniWrite(iniFile_->Filename(), Utf8(section_), Utf8(valueName_), Utf8(checked ? valueOn_ : valueOff_));
    }
    lastChecked_ = checked;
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
        // Shift+Enter puts a line separator inside a block; it has to become a line of its own in
        // the file.
        lines.append(block.text().split(QChar::LineSeparator));
    }
    // SetLines() ends each line with a break, which leaves an empty last block: "a" and "b" are
    // set as "a\nb\n", give the blocks "a", "b" and "", and come back as two lines. An empty
    // document has one empty block and gives no lines.
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

void TiniSectionMemo::SetLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line + QLatin1Char('\n');
    }
    setPlainText(text);
}

// Needs "[" first, "]" last and at least one character between them; anything else, such as "[]"
// or "[a] x", gives an empty string and counts as a body line.
QString TiniSectionMemo::GetSectionName(const QString& line)
{
    if (line.size() > 2 && line.front() == QLatin1Char('[') && line.back() == QLatin1Char(']')) {
        return line.mid(1, line.size() - 2);
    }
    return QString();
}

void TiniSectionMemo::LoadFromFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    // Emptied first, so a file without the section leaves no old lines in the memo.
    SetLines({});
    TLineList file;
    file.LoadFromFile(iniFile_->Filename());
    const int header = file.IndexOf(HeaderLine(section_));
    if (header < 0) {
        return;
    }
    QStringList body;
    for (auto line = file.Lines().cbegin() + header + 1; line != file.Lines().cend(); ++line) {
        const QString text = FromUtf8(*line);
        if (IsSectionHeader(text)) {
            break;
        }
        body.append(text);
    }
    SetLines(body);
}

// Takes the old section out, from its header up to the next header or the end, and puts the new
// one in at the same index, so the other sections keep their order. With the header at 4 and three
// body lines, 4 to 7 are erased, the header returns at 4 and the body starts at 5. An empty memo
// removes the section along with its header.
void TiniSectionMemo::SaveToFile()
{
    if (iniFile_ == nullptr) {
        return;
    }
    const std::string& path = iniFile_->Filename();
    const std::string header = HeaderLine(section_);
    TLineList file;
    int insertAt = 0;
    if (QFileInfo::exists(FromUtf8(path))) {
        file.LoadFromFile(path);
        insertAt = file.IndexOf(header);
        if (insertAt >= 0) {
            std::vector<std::string>& lines = file.Lines();
            auto end = lines.begin() + insertAt + 1;
            while (end != lines.end() && !IsSectionHeader(FromUtf8(*end))) {
                ++end;
            }
            lines.erase(lines.begin() + insertAt, end);
        }
    }
    const QStringList body = Lines();
    if (!body.isEmpty()) {
        // A negative index means that the file has no such section yet, so it is added at the end;
        // with no file at all the index is still 0.
        if (insertAt < 0) {
            insertAt = file.Count();
        }
        file.Insert(insertAt++, header);
        for (const QString& line : body) {
            file.Insert(insertAt++, Utf8(line));
        }
    }
    file.SaveToFile(path);
}
