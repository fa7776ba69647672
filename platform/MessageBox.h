// Message boxes of the drawing layer and the program, routed through one place: the
// program installs a handler that shows a modal box; tests install one that records.
#pragma once

#include "WinTypes.h"

#include <QString>

#include <functional>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;

using MessageBoxHandler = std::function<void(const QString &text, const QString &caption, UINT type)>;

// Replaces the handler and returns the previous one. Without a handler, messages go to
// standard error.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// Shows a message; a nil caption leaves the title to the handler. Returns IDOK.
int MessageBoxW(HWND owner, const char16_t *text, const char16_t *caption, UINT type);
