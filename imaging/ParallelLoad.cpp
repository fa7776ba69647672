#include "ParallelLoad.h"

#include "Background.h"

#include <QEventLoop>
#include <QThread>

#include <memory>
#include <new>
#include <optional>

std::vector<Result<Picture>> loadPictures(const QStringList &fileNames)
{
    const std::size_t count = std::size_t(fileNames.size());
    std::vector<std::optional<Result<Picture>>> loaded(count);
    std::size_t pending = count;
    // A thread that has never had an event loop has no dispatcher, and a local loop could
    // not wait there.
    const bool withEvents = QThread::currentThread()->eventDispatcher() != nullptr;
    std::optional<QEventLoop> loop;
    if (withEvents)
        loop.emplace();

    // Declared last: they go first, and by then every delivery has come.
    std::vector<std::unique_ptr<Background::Runner>> runners;
    runners.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto &runner = runners.emplace_back(std::make_unique<Background::Runner>());
        runner->setObjectName(QStringLiteral("PictureLoad"));
        runner->run(
            [fileName =
                 fileNames.at(qsizetype(i))](const Background::CancelToken &) -> Result<Picture> {
                try {
                    return loadPicture(fileName);
                } catch (const std::bad_alloc &) {
                    return Failure{QStringLiteral("Für das Bild ist nicht genug Speicher frei.")};
                }
            },
            [&, i](Background::Outcome<Picture> outcome) {
                // Nothing here cancels; the text is for completeness.
                loaded[i].emplace(outcome.isCancelled()
                                      ? Result<Picture>(Failure{QStringLiteral(
                                            "Das Laden des Bildes wurde abgebrochen.")})
                                      : std::move(outcome.result()));
                if (--pending == 0 && loop)
                    loop->quit();
            });
    }
    if (loop) {
        if (pending > 0)
            loop->exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        // All done before the first delivery: each reads the whole queue of this thread.
        for (const auto &runner : runners)
            runner->wait();
        for (const auto &runner : runners)
            runner->deliverNow();
    }

    std::vector<Result<Picture>> results;
    results.reserve(count);
    for (std::optional<Result<Picture>> &slot : loaded)
        results.push_back(std::move(*slot));
    return results;
}
