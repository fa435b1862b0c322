#pragma once

#include "core/settings/IniDocument.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

// Keeps a dialog's window placement and a few of its control texts in one section of an INI file. The
// placement keys follow the Windows window-placement record, so the file means the same on every system.
//
// Positions are frame rectangles in Qt's screen coordinates, right and bottom exclusive. A key with the
// primary screen's size in its name, "NormPos(1280x1024)", lets each screen size keep its own place;
// the plain key is read when the sized one is missing.
class TFormStorage final
{
public:
    TFormStorage(QWidget* form, QString section);
    TFormStorage(const TFormStorage&) = delete;
    TFormStorage& operator=(const TFormStorage&) = delete;

    const std::string& IniFileName() const { return iniFileName_; }
    void SetIniFileName(std::string fileName) { iniFileName_ = std::move(fileName); }
    const QString& Section() const { return section_; }

    // A window the user sizes keeps its size as well ("Size", the normal client size as "width,height"),
    // restored with the place and never larger than the screen's work area.
    void SetKeepsSize(bool keeps) { keepsSize_ = keeps; }

    // Stores the edit's text under `key`, e.g. "dedtWgetDir_Text".
    void AddStoredText(QString key, QLineEdit* edit);
    // Stores whether the button is checked under `key` as 1 or 0; another value leaves the button as it is.
    void AddStoredCheck(QString key, QAbstractButton* button);

    // Moves the form to its stored place when it was stored at the present screen resolution (pulled onto
    // a screen when it lies on none any more), sets its window state, then sets the stored texts and checks; an
    // absent key leaves its part as it is.
    void Restore();
    // Writes the placement, the texts and the checks, creating the file and the section as needed, with one
    // replacement of the file. EFileError when it fails; the file then stays as it was.
    void Save(bool destroying);

    // Whether the section in the file holds `key`, whatever its value; false for a file that cannot be read.
    bool HoldsKey(const QString& key) const;

    bool SavedSinceRestore() const { return savedSinceRestore_; }
    // Whether the last Restore moved the form; a dialog centres itself otherwise.
    bool HasStoredPosition() const { return hasStoredPosition_; }

private:
    struct TStoredText
    {
        QString Key;
        QPointer<QLineEdit> Edit;
    };

    std::string ReadKey(const TIniDocument& document, const QString& key) const;
    void WriteKey(TIniDocument& document, const QString& key, const QString& value) const;

    QPointer<QWidget> form_;
    QString section_;
    std::string iniFileName_;
    struct TStoredCheck
    {
        QString Key;
        QPointer<QAbstractButton> Button;
    };

    std::vector<TStoredText> texts_;
    std::vector<TStoredCheck> checks_;
    bool savedSinceRestore_ = false;
    bool hasStoredPosition_ = false;
    bool keepsSize_ = false;
};

// Spaces and control characters taken off both ends, as a directory is stored.
QString TrimBlanks(const QString& text);
