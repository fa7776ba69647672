/*
 * Runs a render and the writing of its image as one job on a background runner, and reports the
 * end through done. Both save overloads meet in the one taking a render, which stores the job's
 * generation number; a nonzero number marks the saver as busy. The progress dialog is started with
 * the same progress object that the job reports to.
 */
#include "PictureSaver.h"

#include "BackgroundProgress.h"
#include "HandlerGuard.h"
#include "Messages.h"

#include <QWidget>

PictureSaver::PictureSaver(QWidget *window)
    : QObject(window),
      m_progress(new BackgroundProgress(m_runner, window, QStringLiteral("Bild speichern"),
                                        QStringLiteral("Das Bild wird gespeichert..."),
                                        QStringLiteral("saveProgress")))
{
    setObjectName(QStringLiteral("pictureSaver"));
    // The progress goes with the saver and its runner; its dialog shows over the window.
    m_progress->setParent(this);
    // Writing yields to the user interface.
    m_runner.setNiceness(5);
}

PictureSaver::~PictureSaver()
{
    // The job must have ended before the runner and the rest of the members go.
    m_runner.cancel();
    m_runner.wait();
}

void PictureSaver::save(const QImage &image, const QString &fileName,
                        const PictureFile::SaveOptions &options)
{
    // The lambda holds its own QImage, so drawing on the caller's image afterwards detaches that
    // one and leaves the saved picture as it was.
    save([image](const Background::CancelToken &) -> Result<QImage> { return image; }, fileName,
         options);
}

void PictureSaver::save(Render render, const QString &fileName,
                        const PictureFile::SaveOptions &options)
{
    const Background::Progress progress;
    m_generation = m_runner.run(
        [render = std::move(render), fileName, options,
         progress](const Background::CancelToken &cancel) -> Result<bool> {
            Result<QImage> image = render(cancel);
            if (!image)
                return Failure{image.error()};
            // A cancel during the render ends the job here, before PictureFile::save gets the file
            // name.
            if (cancel.isCancelled())
                return false;
            const Status saved =
                PictureFile::save(image.value(), fileName, options, cancel, progress);
            if (!saved)
                return Failure{saved.error()};
            return true;
        },
        [this, fileName](const Background::Outcome<bool> &ended, quint64 generation) {
            guarded([&] { done(generation, fileName, ended); });
        });
    m_progress->start(progress);
}

void PictureSaver::cancelAndWait()
{
    // Leaves m_generation as it is: waiting alone does not make busy() false, done does.
    if (!busy())
        return;
    m_runner.cancel();
    m_runner.wait();
}

void PictureSaver::done(quint64 generation, const QString &fileName,
                        const Background::Outcome<bool> &ended)
{
    // An outdated save ends quietly; the newer one is still to come.
    if (generation != m_generation)
        return;
    // Cleared before the signal, so that a slot on finished sees busy() false and can start the
    // next save.
    m_generation = 0;
    m_progress->finish();
    const bool saved = ended.ok();
    if (!ended.isCancelled() && !ended.ok())
        showMessage(QStringLiteral("Das Bild konnte nicht gespeichert werden:\n%1")
                        .arg(ended.result().error()));
    emit finished(fileName, saved);
}
