// Saving a picture file off the user-interface thread: the image, or the render that makes
// it, and its encoding run on a runner of the saver's own. After half a second a progress
// dialog with "Abbrechen" shows; a cancelled save leaves no file and an older file of the
// name untouched; a failure is told with showMessage. One save at a time: a new one
// outdates the one under way.
#pragma once

#include "Background.h"
#include "PictureFile.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class BackgroundProgress;
class QWidget;

class PictureSaver : public QObject {
    Q_OBJECT
public:
    // Makes the image to save, on the saver's thread: what it borrows must stay unchanged
    // until it has run (see cancelAndWait).
    using Render = std::function<Result<QImage>(const Background::CancelToken &)>;

    // The progress dialog and the messages show over `window`.
    explicit PictureSaver(QWidget *window);
    // Cancels a save under way and waits for its thread.
    ~PictureSaver() override;

    // Writes `image` (shared, not copied) to `fileName`, in the format its extension names.
    void save(const QImage &image, const QString &fileName,
              const PictureFile::SaveOptions &options = {});
    // Renders the image on the saver's thread, then writes it.
    void save(Render render, const QString &fileName, const PictureFile::SaveOptions &options = {});

    // Stops a save under way and waits until its work has let go of what the render
    // borrowed: before the borrowed pictures are replaced or go. Leaves no file.
    void cancelAndWait();
    // A save started and not yet ended.
    bool busy() const { return m_generation != 0; }
    // The progress dialog, for tests.
    BackgroundProgress *progress() const { return m_progress; }

signals:
    // A save ended: written, or not (failed, with a message shown, or cancelled).
    void finished(const QString &fileName, bool saved);

private:
    void done(quint64 generation, const QString &fileName, const Background::Outcome<bool> &ended);

    Background::Runner m_runner;
    BackgroundProgress *m_progress;
    quint64 m_generation = 0;
};
