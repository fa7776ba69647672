#include "ParallelLoad.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <new>
#include <optional>
#include <thread>

namespace {

// Runs the calling thread's event loop, input held back, until nothing is pending. The
// count is looked at every few milliseconds: nothing of Qt's crosses threads, and the
// pictures come a few milliseconds late at most.
void waitWithEvents(const std::atomic<qsizetype> &pending)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pending.load() == 0)
            loop.quit();
    });
    poll.start(4);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// A load whose exceptions become its error: nothing may leave a thread of its own.
Result<Picture> loadCaught(const QString &fileName)
{
    try {
        return loadPicture(fileName);
    } catch (const std::bad_alloc &) {
        return Failure{QStringLiteral("Für das Bild ist nicht genug Speicher frei.")};
    } catch (const std::exception &e) {
        return Failure{QString::fromUtf8(e.what())};
    }
}

} // namespace

std::vector<Result<Picture>> loadPictures(const QStringList &fileNames)
{
    const qsizetype count = fileNames.size();
    std::vector<std::optional<Result<Picture>>> loaded;
    loaded.resize(std::size_t(count));
    QCoreApplication *app = QCoreApplication::instance();
    const bool loopHere = app && app->thread() == QThread::currentThread();

    // Each thread writes only its own slot and counts itself done; joining the threads
    // hands the slots over.
    std::atomic<qsizetype> pending = count;
    std::vector<std::jthread> threads;
    threads.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            loaded[std::size_t(i)].emplace(loadCaught(fileNames.at(i)));
            pending.fetch_sub(1);
        });
    }
    if (loopHere && count > 0)
        waitWithEvents(pending);
    for (std::jthread &t : threads)
        t.join();

    std::vector<Result<Picture>> results;
    results.reserve(std::size_t(count));
    for (std::optional<Result<Picture>> &slot : loaded)
        results.push_back(std::move(*slot));
    return results;
}
