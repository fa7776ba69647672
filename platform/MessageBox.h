// Message boxes of the drawing layer and the program, routed through one replaceable
// handler: the program shows them as modal dialogs, tests record them, and without a
// handler the text goes to the standard error stream.
#pragma once

#include "WinTypes.h"

#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Receives each message and returns the button that ends it (IDOK, IDYES, IDNO, IDCANCEL); an
// empty caption asks for the default title.
using MessageBoxHandler =
    std::function<int(const QString &text, const QString &caption, UINT type)>;

// Installs the handler (an empty one restores the standard error stream) and returns the
// handler it replaces, so that a caller can put it back.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// A handler that only looks at the messages: each ends with IDOK, which answers no
// question with yes.
template <class Watcher>
requires std::is_void_v<std::invoke_result_t<Watcher &, const QString &, const QString &, UINT>>
    MessageBoxHandler setMessageBoxHandler(Watcher watcher)
{
    return setMessageBoxHandler(
        MessageBoxHandler([watcher = std::move(watcher)](
                              const QString &text, const QString &caption, UINT type) mutable {
            watcher(text, caption, type);
            return IDOK;
        }));
}

// Shows `text` under `caption` (nil: the default title). Both are zero-terminated UTF-16.
// `owner` is accepted for the caller's convenience; the handler decides where the box
// appears. Returns the button that ended the box; IDOK without a handler.
int MessageBoxW(HWND owner, const char16_t *text, const char16_t *caption, UINT type);

// The same with a longer explanation that the box shows on request; while the handler
// runs, messageBoxDetails() gives it.
int MessageBoxWithDetails(const QString &text, const QString &details, const QString &caption,
                          UINT type);
// The details of the message being handled; empty outside a handler and for messages
// without details.
QString messageBoxDetails();
