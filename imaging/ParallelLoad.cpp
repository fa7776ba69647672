/*
 * Turns each file name into a job that loads one picture, and lets Background run the jobs and
 * gather their results.
 */
#include "ParallelLoad.h"

#include "Background.h"

#include <functional>
#include <new>

std::vector<Result<Picture>> loadPictures(const QStringList &fileNames)
{
    std::vector<std::function<Result<Picture>(const Background::CancelToken &)>> jobs;
    for (const QString &fileName : fileNames)
        jobs.emplace_back([fileName](const Background::CancelToken &) -> Result<Picture> {
            // Running out of memory fails this one picture with a text; the exception does not
            // leave the job.
            try {
                return loadPicture(fileName);
            } catch (const std::bad_alloc &) {
                return Failure{QStringLiteral("Für das Bild ist nicht genug Speicher frei.")};
            }
        });
    return Background::runEachAndWait<Picture>(
        jobs, QStringLiteral("PictureLoad"),
        QStringLiteral("Das Laden des Bildes wurde abgebrochen."));
}
