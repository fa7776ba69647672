// What the window hands to other programs besides the composed view: picture 2 aligned
// into picture 1's frame at full size, the difference of the two, and the transform as a
// file, which can also be loaded to place picture 2. Four commands of the view's menu.
#pragma once

#include "Background.h"
#include "Picture.h"
#include "PictureSource.h"
#include "Result.h"

#include <QImage>
#include <QObject>

#include <functional>

class CompareView;
class OverlayState;
class QAction;
class QFileDialog;
class QWidget;
class UndoHistory;

class AlignedOutput : public QObject {
    Q_OBJECT
public:
    AlignedOutput(OverlayState &state, UndoHistory &history, CompareView &view,
                  const Picture &picture1, const PictureSource &source1, const Picture &picture2,
                  const PictureSource &source2, QWidget *window);

    QAction *saveAlignedAction;    // "Bild 2 ausgerichtet speichern..."
    QAction *saveDifferenceAction; // "Differenzbild speichern..."
    QAction *saveTransformAction;  // "Transformation speichern..."
    QAction *loadTransformAction;  // "Transformation laden..."
    QFileDialog *PictureDialog;    // where the aligned picture and the difference go
    QFileDialog *TransformDialog;  // the transform file, to save or to open

    // Makes a picture from the pictures it borrows, possibly off the window's thread.
    using Render = std::function<Result<QImage>(const Background::CancelToken &)>;
    // How a picture is written: by the window, which shows progress and failures. Without
    // it, written here at once.
    std::function<void(Render render, const QString &fileName)> writePicture;

    void saveAligned();
    void saveDifference();
    void saveTransform();
    void loadTransform();

private:
    QString choosePicture(const QString &title, const QString &suggested);
    void savePicture(bool difference);

    OverlayState &m_state;
    UndoHistory &m_history;
    const Picture &m_picture1, &m_picture2;
    const PictureSource &m_source1, &m_source2;
    QWidget *m_window;
};
