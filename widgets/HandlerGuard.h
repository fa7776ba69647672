// The general error box: an error raised in a handler ends that handler and is shown
// with the application's title and an error icon; the program goes on. Every entry from
// the event loop into the windows' handlers runs through `guarded`, the one place that
// catches.
#pragma once

#include <QString>

#include <exception>
#include <utility>

// The message box type of the error box: an OK button and the error icon.
inline constexpr unsigned kErrorBoxType = 0x10;

void showErrorBox(const QString &text);

template <class Handler> void guarded(Handler &&handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &e) {
        showErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Unbekannter Fehler"));
    }
}

#include <QObject>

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
