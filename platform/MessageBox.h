// Message boxes of the drawing layer and the program, routed through one replaceable
// handler: the program shows them as modal dialogs, tests record them, and without a
// handler the text goes to the standard error stream.
#pragma once

#include "WinTypes.h"

#include <QString>

#include <functional>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

// Receives each message; an empty caption asks for the default title.
using MessageBoxHandler =
    std::function<void(const QString &text, const QString &caption, UINT type)>;

// Installs the handler (an empty one restores the standard error stream) and returns the
// handler it replaces, so that a caller can put it back.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// Shows `text` under `caption` (nil: the default title). Both are zero-terminated UTF-16.
// `owner` is accepted for the caller's convenience; the handler decides where the box
// appears. Returns IDOK.
int MessageBoxW(HWND owner, const char16_t *text, const char16_t *caption, UINT type);
