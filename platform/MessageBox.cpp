#include "MessageBox.h"

#include <cstdio>

namespace {
MessageBoxHandler &handler()
{
    static MessageBoxHandler h;
    return h;
}
} // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h)
{
    MessageBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

int MessageBoxW(HWND, const char16_t *text, const char16_t *caption, UINT type)
{
    const QString t = text ? QString::fromUtf16(text) : QString();
    const QString c = caption ? QString::fromUtf16(caption) : QString();
    if (handler())
        handler()(t, c, type);
    else
        std::fprintf(stderr, "%s\n", qPrintable(t));
    return IDOK;
}
