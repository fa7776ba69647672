// The one way the windows tell the user something: `showMessage`, a modal box over the
// active window. Libraries return their errors as text; windows pass that text here.
#pragma once

#include <QString>

enum class MessageKind {
    Plain,       // no icon, the program's title
    Information, // the information icon
    Error,       // the error icon and the program's title: the general error box
};

// The message box type bits of each kind, as the message box layer receives them.
inline constexpr unsigned kErrorBoxType = 0x10;

// `details`, when given, is a longer explanation that the box shows on request.
void showMessage(const QString &text, MessageKind kind = MessageKind::Plain,
                 const QString &details = {});

// Asks a question with the buttons "Ja" and "Nein"; true for "Ja".
bool askYesNo(const QString &question);

// What to do with unsaved changes before they would be lost.
enum class UnsavedChoice { Save, Discard, Cancel };
// Asks `question` with the buttons "Speichern", "Verwerfen" and "Abbrechen"; Escape and
// closing the box cancel.
UnsavedChoice askSaveDiscardCancel(const QString &question);

// Makes messages appear as modal boxes, and the fallback messages of scaled drawing with
// them. The program calls it once at its start; tests record messages instead.
void installMessageBoxes();
