#include "ParallelLoad.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

std::vector<Result<Picture>> loadPictures(const QStringList &fileNames)
{
    const qsizetype count = fileNames.size();
    std::vector<std::optional<Result<Picture>>> loaded;
    loaded.resize(std::size_t(count));
    QCoreApplication *app = QCoreApplication::instance();
    const bool loopHere = app && app->thread() == QThread::currentThread();

    // Each thread writes only its own slot; joining the threads hands the slots over.
    QEventLoop loop;
    std::atomic<qsizetype> pending = count;
    std::vector<std::jthread> threads;
    threads.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            loaded[std::size_t(i)].emplace(loadPicture(fileNames.at(i)));
            if (pending.fetch_sub(1) == 1 && loopHere)
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    }
    // The last thread may finish before the loop runs: its quit then waits in the queue.
    if (loopHere && count > 0)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    for (std::jthread &t : threads)
        t.join();

    std::vector<Result<Picture>> results;
    results.reserve(std::size_t(count));
    for (std::optional<Result<Picture>> &slot : loaded)
        results.push_back(std::move(*slot));
    return results;
}
