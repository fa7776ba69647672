/*
 * Offers four menu commands that write picture 2 as placed, write the difference image, and save
 * or load the placement as a JSON file. The constructor builds the actions and two dialogs that
 * are reused from call to call. saveAligned and saveDifference share savePicture, which freezes
 * the geometry in a render closure and either hands it to writePicture or runs it at once.
 * saveTransform and loadTransform share a dialog and set its mode anew each time. State and
 * pictures are held by reference, so a command works on what they contain when it runs.
 */
#include "AlignedOutput.h"

#include "BusyCursor.h"
#include "CompareView.h"
#include "HandlerGuard.h"
#include "Messages.h"
#include "OverlayRenderer.h"
#include "OverlayState.h"
#include "PictureFile.h"
#include "TransformFile.h"
#include "UndoHistory.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

QString sizeText(QSize size)
{
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

QSize sizeOf(const Picture &picture)
{
    return QSize(picture.width(), picture.height());
}

// The folder and base name of a loaded picture, for names the dialogs suggest.
QString besides(const PictureSource &source, const QString &suffix)
{
    // Without a loaded picture the suggestion is the bare suffix. Otherwise /a/foto.neu.jpg with
    // -differenz.png gives /a/foto.neu-differenz.png, since only the last extension is dropped.
    if (!source.loaded())
        return suffix;
    const QFileInfo info(source.path);
    return info.dir().filePath(info.completeBaseName() + suffix);
}

} // namespace

// Keeps references to the state, the history, the pictures and their sources, so these must
// outlive this object. The view is used only here, to add the menu entries. The window is the
// QObject parent and deletes this object with itself.
AlignedOutput::AlignedOutput(OverlayState &state, UndoHistory &history, CompareView &view,
                             const Picture &picture1, const PictureSource &source1,
                             const Picture &picture2, const PictureSource &source2, QWidget *window)
    : QObject(window), m_state(state), m_history(history), m_picture1(picture1),
      m_picture2(picture2), m_source1(source1), m_source2(source2), m_window(window)
{
    // The outputs, a group of their own in the menu.
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    view.addMenuAction(separator);
    const auto command = [&](const char *name, const QString &text, void (AlignedOutput::*run)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        // run is captured by value because it is a parameter of the helper and gone long before
        // the action is triggered.
        connect(a, &QAction::triggered, this, [this, run] { guarded([&] { (this->*run)(); }); });
        view.addMenuAction(a);
        return a;
    };
    saveAlignedAction =
        command("saveAlignedAction", QStringLiteral("Bild 2 ausgerichtet speichern..."),
                &AlignedOutput::saveAligned);
    saveDifferenceAction =
        command("saveDifferenceAction", QStringLiteral("Differenzbild speichern..."),
                &AlignedOutput::saveDifference);
    saveTransformAction =
        command("saveTransformAction", QStringLiteral("Transformation speichern..."),
                &AlignedOutput::saveTransform);
    loadTransformAction = command("loadTransformAction", QStringLiteral("Transformation laden..."),
                                  &AlignedOutput::loadTransform);

    PictureDialog = new QFileDialog(window);
    PictureDialog->setObjectName(QStringLiteral("PictureDialog"));
    PictureDialog->setAcceptMode(QFileDialog::AcceptSave);
    PictureDialog->setFileMode(QFileDialog::AnyFile);
    // The formats that keep picture 2's transparency where it does not reach; a typed name
    // gets the extension of the format chosen.
    QStringList filters;
    for (const PictureFile::Format &f : PictureFile::writableFormats())
        if (f.name == "png" || f.name == "tiff" || f.name == "webp")
            filters << f.filter;
    PictureDialog->setNameFilters(filters);
    PictureDialog->setDefaultSuffix(QStringLiteral("png"));
    // The default extension follows a change of filter only, and constFirst needs each format to
    // name at least one suffix.
    connect(PictureDialog, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        for (const PictureFile::Format &f : PictureFile::writableFormats())
            if (f.filter == filter)
                PictureDialog->setDefaultSuffix(f.suffixes.constFirst());
    });

    TransformDialog = new QFileDialog(window);
    TransformDialog->setObjectName(QStringLiteral("TransformDialog"));
    TransformDialog->setNameFilters(
        {QStringLiteral("Transformation (*.json)"), QStringLiteral("Alle Dateien (*)")});
    TransformDialog->setDefaultSuffix(QStringLiteral("json"));
}

QString AlignedOutput::choosePicture(const QString &title, const QString &suggested)
{
    PictureDialog->setWindowTitle(title);
    PictureDialog->selectFile(suggested);
    // An empty result stands for a cancelled dialog; savePicture relies on it to leave before
    // anything is drawn.
    if (PictureDialog->exec() != QDialog::Accepted || PictureDialog->selectedFiles().isEmpty())
        return {};
    return PictureDialog->selectedFiles().constFirst();
}

void AlignedOutput::savePicture(bool difference)
{
    const QString title = difference ? QStringLiteral("Differenzbild speichern")
                                     : QStringLiteral("Bild 2 ausgerichtet speichern");
    const QString suffix =
        difference ? QStringLiteral("-differenz.png") : QStringLiteral("-ausgerichtet.png");
    const QString fileName = choosePicture(title, besides(m_source2, suffix));
    if (fileName.isEmpty())
        return;
    // Computed now and copied into the closure, so moving picture 2 while the render is still
    // waiting or running does not change the file.
    const Overlay::Geometry g = Overlay::compute(
        Overlay::fullSize(m_picture1.width(), m_picture1.height(), m_picture2.width(),
                          m_picture2.height(), m_state.placement()));
    // The pictures are borrowed: the window keeps them while the picture is made.
    const Picture &one = m_picture1;
    const Picture &two = m_picture2;
    // Capturing the local references binds to the pictures themselves, not to names that end with
    // this function, and keeps this object out of the closure. The pictures must stay alive and
    // unchanged until the render has run.
    Render render = [g, &one, &two, difference](const Background::CancelToken &) {
        return difference ? Overlay::renderDifference(g, one, two)
                          : Overlay::renderPicture2(g, two);
    };
    // With writePicture set, the work here ends once the render is handed over; no success or
    // failure comes back to this function.
    if (writePicture) {
        writePicture(std::move(render), fileName);
        return;
    }
    BusyCursor busy;
    Result<QImage> made = render({});
    // A failed render and a failed save end up in the same Status, so the one message below serves
    // both.
    const Status saved = made ? PictureFile::save(made.value(), fileName) : Failure{made.error()};
    // Ends the busy state before the message waits for the user.
    busy.release();
    if (!saved)
        showMessage(
            QStringLiteral("Das Bild konnte nicht gespeichert werden:\n%1").arg(saved.error()));
}

void AlignedOutput::saveAligned()
{
    savePicture(false);
}

void AlignedOutput::saveDifference()
{
    savePicture(true);
}

void AlignedOutput::saveTransform()
{
    TransformDialog->setWindowTitle(QStringLiteral("Transformation speichern"));
    TransformDialog->setAcceptMode(QFileDialog::AcceptSave);
    TransformDialog->setFileMode(QFileDialog::AnyFile);
    TransformDialog->selectFile(besides(m_source2, QStringLiteral("-transformation.json")));
    if (TransformDialog->exec() != QDialog::Accepted || TransformDialog->selectedFiles().isEmpty())
        return;
    const QString fileName = TransformDialog->selectedFiles().constFirst();
    TransformFile::Transform t;
    t.placement = m_state.placement();
    t.zoom = m_state.value(OverlayState::Value::Zoom);
    t.transparency = m_state.value(OverlayState::Value::Transparency);
    // The sizes let loadTransform notice that other pictures are loaded. Of the files only the
    // names are recorded, without their folders.
    t.size1 = sizeOf(m_picture1);
    t.size2 = sizeOf(m_picture2);
    t.file1 = QFileInfo(m_source1.path).fileName();
    t.file2 = QFileInfo(m_source2.path).fileName();
    if (const Status saved = TransformFile::save(t, fileName); !saved)
        showMessage(QStringLiteral("Die Transformation konnte nicht gespeichert werden:\n%1")
                        .arg(saved.error()));
}

void AlignedOutput::loadTransform()
{
    TransformDialog->setWindowTitle(QStringLiteral("Transformation laden"));
    TransformDialog->setAcceptMode(QFileDialog::AcceptOpen);
    TransformDialog->setFileMode(QFileDialog::ExistingFile);
    if (TransformDialog->exec() != QDialog::Accepted || TransformDialog->selectedFiles().isEmpty())
        return;
    const QString fileName = TransformDialog->selectedFiles().constFirst();
    const Result<TransformFile::Transform> t = TransformFile::load(fileName);
    if (!t) {
        showMessage(
            QStringLiteral("Die Transformation konnte nicht geladen werden."), MessageKind::Plain,
            QStringLiteral("Datei: %1\n%2")
                .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), t.error()));
        return;
    }
    // Made for other pictures, the values place picture 2 elsewhere: the user decides.
    const bool otherSize1 = t->size1.isValid() && t->size1 != sizeOf(m_picture1);
    // A size the file does not give raises no question: 4000 × 3000 in the file against 2000 ×
    // 1500 loaded asks the user, an invalid size does not.
    const bool otherSize2 = t->size2.isValid() && t->size2 != sizeOf(m_picture2);
    // In the text a missing size is replaced by that of the loaded picture, since a default QSize
    // would read -1 × -1.
    if ((otherSize1 || otherSize2) &&
        !askYesNo(QStringLiteral("Die Transformation gilt für Bild 1 mit %1 und Bild 2 mit %2 "
                                 "Pixeln; geladen sind %3 und %4 Pixel. Die Werte trotzdem "
                                 "übernehmen?")
                      .arg(sizeText(t->size1.isValid() ? t->size1 : sizeOf(m_picture1)),
                           sizeText(t->size2.isValid() ? t->size2 : sizeOf(m_picture2)),
                           sizeText(sizeOf(m_picture1)), sizeText(sizeOf(m_picture2)))))
        return;
    // Only the placement is taken over, inside one step of the history; zoom and transparency,
    // which saveTransform also records, are not applied.
    m_history.step([&] { m_state.setPlacement(t->placement); });
}
