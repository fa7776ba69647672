// The one boundary for the unexpected: an error raised in a handler ends that handler and
// is shown in the general error box (the error's text, the program's title, the error
// icon); the program goes on. Every entry from the event loop into the windows' handlers
// runs through `guarded`, the one place that catches.
#pragma once

#include "Messages.h"

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

template <class Handler> void guarded(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()), MessageKind::Error);
    } catch (...) {
        showMessage(QStringLiteral("Unbekannter Fehler"), MessageKind::Error);
    }
}

// Connects a signal to a handler of the form `void Receiver::Handler(QObject *sender)`,
// run through `guarded`.
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection connectHandler(Sender *sender, Signal signal, Receiver *receiver,
                                       void (Receiver::*handler)(QObject *))
{
    QObject *window = receiver;
    return QObject::connect(sender, signal, receiver, [sender, window, handler] {
        // A window that is being destroyed handles nothing more: its controls may still
        // signal while they go.
        Receiver *r = qobject_cast<Receiver *>(window);
        if (!r)
            return;
        guarded([&] { (r->*handler)(sender); });
    });
}
