#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

MessageBoxHandler &currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

QString fromUtf16(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}

int MessageBoxW(HWND, const char16_t *text, const char16_t *caption, UINT type)
{
    const QString message = fromUtf16(text);
    const QString title = fromUtf16(caption);
    // A copy, so that a handler may replace itself while it runs.
    const MessageBoxHandler handler = currentHandler();
    if (handler) {
        handler(message, title, type);
    } else {
        const QByteArray line =
            (title.isEmpty() ? message : title + QStringLiteral(": ") + message).toLocal8Bit();
        std::fprintf(stderr, "%s\n", line.constData());
    }
    return IDOK;
}
