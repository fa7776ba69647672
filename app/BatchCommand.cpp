/*
 * Aligns a list of picture pairs on several threads and reports each pair twice: a progress line
 * soon after it is done and a JSON line in the list's order. The list is read and parsed first,
 * then the output folder is prepared, and a failure in either ends the run before a pair is
 * started. Workers take row indices from an atomic counter, turn each row into a Done and hand it
 * over under one mutex; the calling thread drains these and does the writing. One memory budget
 * holds back pairs that would not fit beside the others.
 */
#include "BatchCommand.h"

#include "AlignCommand.h"
#include "ApplyCommand.h"
#include "BatchList.h"
#include "BatchMemory.h"
#include "BatchStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QThread>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace BatchCommand {

namespace {

// Lists longer than this are not lists of pictures.
constexpr qint64 kMaxListBytes = qint64(64) << 20;

// The JSON line is complete whatever the kind, so the writer prints it without looking at the
// kind. The reason serves the progress text and repeats what "error" says in the line.
struct Done {
    enum Kind { Aligned, Skipped, Failed };
    Kind kind = Failed;
    QJsonObject line;
    QString reason; // Failed: why
    double seconds = 0;
};

// Inserting replaces keys of the same name, so a stored line comes out with the paths as this list
// spells them, even if an earlier list spelled them differently.
QJsonObject lineOf(const BatchList::Row &row, QJsonObject object = {})
{
    object.insert(QStringLiteral("bild1"), row.given1);
    object.insert(QStringLiteral("bild2"), row.given2);
    return object;
}

// `object` lets a pair that was aligned but could not be stored keep its values beside "error".
Done failed(const BatchList::Row &row, const QString &reason, QJsonObject object = {})
{
    object.insert(QStringLiteral("error"), reason);
    return {Done::Failed, lineOf(row, object), reason};
}

// One pair from its files to its line; stored where the result will not change on a rerun.
Done alignPair(const BatchList::Row &row, const std::optional<BatchStore::Store> &store,
               BatchMemory::Budget &budget)
{
    if (!row.error.isEmpty())
        return failed(row, row.error);
    // Looked up before memory is claimed or a picture decoded, so finished pairs pass quickly on a
    // rerun. A stored failure counts as skipped too.
    if (store) {
        if (std::optional<QJsonObject> line = store->stored(row))
            return {Done::Skipped, lineOf(row, *line), {}};
    }
    // Waits until the estimate fits the budget and gives it back on every way out of the function,
    // exceptions included. It has to stand before the loads, since the decoded pictures are part
    // of what it accounts for.
    const BatchMemory::Claim claim(budget, BatchMemory::pairBytes(row.path1, row.path2));
    // A picture that fails to load is reported but not stored, so a rerun tries it again.
    Result<Picture> picture1 = AlignCommand::loadNumbered(1, row.path1, row.given1);
    if (!picture1)
        return failed(row, picture1.error());
    Result<Picture> picture2 = AlignCommand::loadNumbered(2, row.path2, row.given2);
    if (!picture2)
        return failed(row, picture2.error());
    const Result<AlignCommand::Report> report = AlignCommand::align(
        picture1.value(), picture2.value(), row.model.model, row.model.chooseModel);
    if (!report) {
        // The same pictures give the same reason: stored so that a rerun does not search again.
        Done d = failed(row, report.error());
        if (store)
            if (const Status s = store->save(row, d.line); !s)
                return failed(row, report.error() + QLatin1Char(' ') + s.error());
        return d;
    }
    const QJsonObject line = lineOf(row, AlignCommand::object(report.value()));
    if (store) {
        // The picture first: a result without its picture is not a finished pair.
        if (const Status s =
                ApplyCommand::writeAligned(picture1.value(), picture2.value(), report->values,
                                           store->picturePath(row), QString());
            !s)
            return failed(row, s.error(), AlignCommand::object(report.value()));
        if (const Status s = store->save(row, line); !s)
            return failed(row, s.error(), AlignCommand::object(report.value()));
    }
    return {Done::Aligned, line, {}};
}

// An exception leaving a thread's function would end the whole program, and the writer waits for a
// result from every row, so exceptions become a failed Done here. bad_alloc derives from
// std::exception and must be caught first. The seconds include the wait for memory.
Done guardedPair(const BatchList::Row &row, const std::optional<BatchStore::Store> &store,
                 BatchMemory::Budget &budget)
{
    QElapsedTimer timer;
    timer.start();
    Done d;
    try {
        d = alignPair(row, store, budget);
    } catch (const std::bad_alloc &) {
        d = failed(row, QStringLiteral("Zu wenig Speicher für dieses Paar."));
    } catch (const std::exception &e) {
        d = failed(row,
                   QStringLiteral("Unerwarteter Fehler: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    d.seconds = timer.nsecsElapsed() / 1e9;
    return d;
}

// How the progress names a pair: its two files, or its line where the row has not both.
QString pairName(const BatchList::Row &row)
{
    if (row.given1.isEmpty() || row.given2.isEmpty())
        return QStringLiteral("Zeile %1").arg(row.line);
    return row.given1 + QStringLiteral(" + ") + row.given2;
}

QString secondsText(double seconds)
{
    return QLocale(QLocale::German).toString(seconds, 'f', 1) + QStringLiteral(" s");
}

// `count` is the order of finishing, not the row's place in the list. Row 3 without bild2 is named
// "Zeile 3" and its reason is "Zeile 3: Es fehlt bild2.", so the prefix is cut and "Zeile 3"
// appears once. A row with both files but too many values is named by its files and keeps the
// prefix.
QString progressLine(int count, int total, const BatchList::Row &row, const Done &d)
{
    QString what;
    switch (d.kind) {
    case Done::Aligned:
        what = QStringLiteral("ausgerichtet (%1)").arg(secondsText(d.seconds));
        break;
    case Done::Skipped:
        what = QStringLiteral("übersprungen (schon fertig)");
        break;
    case Done::Failed: {
        // A malformed row's reason names its line already.
        const QString name = pairName(row) + QStringLiteral(": ");
        what = QStringLiteral("fehlgeschlagen: %1")
                   .arg(d.reason.startsWith(name) ? d.reason.mid(name.size()) : d.reason);
        break;
    }
    }
    // The two texts go into one arg call, which replaces both in a single pass; chained calls
    // would take a "%4" inside a file name for a placeholder.
    return QStringLiteral("[%1/%2] %3: %4\n").arg(count).arg(total).arg(pairName(row), what);
}

// QFile buffers what it is given, so without the flush a reader at the other end of a pipe would
// see the lines late.
void write(QIODevice *device, const QString &text)
{
    device->write(text.toUtf8());
    if (QFile *file = qobject_cast<QFile *>(device))
        file->flush();
}

struct List {
    QByteArray text;
    QString folder;
};

// Reading one byte past the limit tells a list that is too long from one that just fits, without
// loading the rest. Relative paths start from the list's own folder, or from the current folder
// when the list comes from the input stream.
Result<List> readList(const QString &listFile, QIODevice *input)
{
    if (listFile == QStringLiteral("-")) {
        const QByteArray text = input ? input->read(kMaxListBytes + 1) : QByteArray();
        if (text.size() > kMaxListBytes)
            return Failure{QStringLiteral("Die Liste auf der Standardeingabe ist zu groß.")};
        return List{text, QDir::currentPath()};
    }
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("Die Liste „%1“ lässt sich nicht öffnen: %2")
                           .arg(listFile, file.errorString())};
    const QByteArray text = file.read(kMaxListBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Failure{QStringLiteral("Die Liste „%1“ lässt sich nicht lesen: %2")
                           .arg(listFile, file.errorString())};
    if (text.size() > kMaxListBytes)
        return Failure{QStringLiteral("Die Liste „%1“ ist zu groß.").arg(listFile)};
    return List{text, QFileInfo(file).absolutePath()};
}

// OpenCV's own loops on one thread while the pairs run side by side; restored afterwards.
class OpenCvThreads {
public:
    // OpenCV's thread count holds for the whole process, so it is set once around the pool and not
    // by each worker.
    explicit OpenCvThreads(bool single) : m_before(cv::getNumThreads()), m_changed(single)
    {
        if (m_changed)
            cv::setNumThreads(1);
    }
    ~OpenCvThreads()
    {
        if (m_changed)
            cv::setNumThreads(m_before);
    }

private:
    const int m_before;
    const bool m_changed;
};

} // namespace

int run(const CommandLine::Outcome &request)
{
    QFile input, output, errors;
    input.open(stdin, QIODevice::ReadOnly);
    output.open(stdout, QIODevice::WriteOnly);
    errors.open(stderr, QIODevice::WriteOnly);
    return run(request, {&input, &output, &errors});
}

// A failed pair does not change the exit code: it shows in its JSON line and in the final count,
// and the batch still returns 0.
int run(const CommandLine::Outcome &request, const Streams &streams, int threads)
{
    const Result<List> list = readList(request.listFile, streams.input);
    if (!list) {
        write(streams.errors, list.error() + QLatin1Char('\n'));
        return CommandLine::kUsageError;
    }
    const Result<std::vector<BatchList::Row>> parsed =
        BatchList::parse(list->text, list->folder, {request.model, request.chooseModel});
    if (!parsed) {
        write(streams.errors, QStringLiteral("Die Liste „%1“ lässt sich nicht lesen: %2\n")
                                  .arg(request.listFile, parsed.error()));
        return CommandLine::kUsageError;
    }
    const std::vector<BatchList::Row> &rows = parsed.value();
    std::optional<BatchStore::Store> store;
    if (!request.outputFolder.isEmpty()) {
        store.emplace(request.outputFolder);
        if (const Status s = store->prepare(); !s) {
            write(streams.errors, s.error() + QLatin1Char('\n'));
            return CommandLine::kWriteError;
        }
    }

    const int total = int(rows.size());
    // No more workers than pairs: 8 cores and 3 pairs give 3. The inner max keeps the upper bound
    // at 1 for an empty list, because clamp needs its bounds in order.
    const int workers =
        std::clamp(threads > 0 ? threads : QThread::idealThreadCount(), 1, std::max(total, 1));
    const OpenCvThreads openCv(workers > 1);
    BatchMemory::Budget budget(BatchMemory::defaultBudget());
    QElapsedTimer timer;
    timer.start();

    // The workers fill the results; this thread alone writes, the lines in the list's order.
    std::vector<std::optional<Done>> results(rows.size());
    std::deque<int> finished;
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int w = 0; w < workers && total > 0; ++w) {
        pool.emplace_back([&] {
            // The atomic increment gives each index to one worker. A worker stops at its first
            // index past the end.
            for (int i = next++; i < total; i = next++) {
                Done d = guardedPair(rows[std::size_t(i)], store, budget);
                {
                    // The result and its index are published under the same lock, so an index
                    // found in `finished` has its result in place.
                    std::lock_guard lock(mutex);
                    results[std::size_t(i)] = std::move(d);
                    finished.push_back(i);
                }
                ready.notify_one();
            }
        });
    }

    int counted = 0, printed = 0;
    int aligned = 0, skipped = 0, failedCount = 0;
    while (printed < total) {
        QString progress, lines;
        {
            // The lock covers building the texts but not writing them, so a slow reader of the
            // output does not hold up the workers.
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return !finished.empty(); });
            std::deque<int> now;
            now.swap(finished);
            for (const int i : now) {
                const Done &d = *results[std::size_t(i)];
                progress += progressLine(++counted, total, rows[std::size_t(i)], d);
                (d.kind == Done::Aligned   ? aligned
                 : d.kind == Done::Skipped ? skipped
                                           : failedCount)++;
            }
            // Prints the unbroken run of results from the front. If pair 2 of 3 finishes first,
            // its progress "[1/3]" goes out but its line waits for pair 1; then both lines follow
            // together. A result is released once its text is built, and its progress was counted
            // before, in this round or an earlier one.
            while (printed < total && results[std::size_t(printed)]) {
                lines += QString::fromUtf8(QJsonDocument(results[std::size_t(printed)]->line)
                                               .toJson(QJsonDocument::Compact)) +
                         QLatin1Char('\n');
                results[std::size_t(printed)].reset();
                ++printed;
            }
        }
        write(streams.errors, progress);
        write(streams.output, lines);
    }
    for (std::thread &t : pool)
        t.join();
    write(streams.errors,
          QStringLiteral("Fertig: %1, %2 ausgerichtet, %3 übersprungen, %4 fehlgeschlagen (%5).\n")
              .arg(total == 1 ? QStringLiteral("1 Paar") : QStringLiteral("%1 Paare").arg(total))
              .arg(aligned)
              .arg(skipped)
              .arg(failedCount)
              .arg(secondsText(timer.nsecsElapsed() / 1e9)));
    return 0;
}

} // namespace BatchCommand
