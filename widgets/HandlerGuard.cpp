/*
 * Shows a text in a system error box that has no owner window.
 */
#include "HandlerGuard.h"

#include "MessageBox.h"

#include <QCoreApplication>

void showErrorBox(const QString &text)
{
    // Must outlive the call below, which borrows its UTF-16 buffer.
    const QString title = QCoreApplication::applicationName();
    MessageBoxW(0, reinterpret_cast<const char16_t *>(text.utf16()),
                reinterpret_cast<const char16_t *>(title.utf16()), MB_OK | kErrorBoxType);
}
