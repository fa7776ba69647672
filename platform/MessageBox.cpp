#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

MessageBoxHandler &currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

QString &currentDetails()
{
    static QString details;
    return details;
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
    return MessageBoxWithDetails(fromUtf16(text), QString(), fromUtf16(caption), type);
}

int MessageBoxWithDetails(const QString &text, const QString &details, const QString &caption,
                          UINT type)
{
    // A copy, so that a handler may replace itself while it runs.
    const MessageBoxHandler handler = currentHandler();
    if (!handler) {
        QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
        if (!details.isEmpty())
            line += QLatin1Char('\n') + details;
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return IDOK;
    }
    // Kept for the handler's time only; a message shown from within it has its own.
    const QString outer = std::exchange(currentDetails(), details);
    const int button = handler(text, caption, type);
    currentDetails() = outer;
    return button;
}

QString messageBoxDetails()
{
    return currentDetails();
}
