// The main window: owns picture 1, picture 2, the composite bitmap and the window's state,
// and wires the parts: the top panel and the scroll bars (views of the state), the compare
// view, the undo history, the meter, the alignment commands, loading, blinking, saving
// and printing.
#pragma once

#include "OverlayState.h"
#include "Picture.h"
#include "PictureFile.h"
#include "PictureSource.h"
#include "UndoHistory.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class AlignedOutput;
class CompareView;
class ControlPointDialog;
class FormStorage;
class MainPanel;
class MeterLink;
class PictureSaver;
class QFileDialog;
class QFrame;
class QScrollBar;
class QTimer;
class SessionLink;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // The parts, named as in the window designer; the panel holds the buttons and fields.
    MainPanel *Panel1;
    QScrollBar *ScrollBar1;
    QScrollBar *ScrollBar2;
    QFrame *ScrollBox1;
    CompareView *PaintBox1;
    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;
    QTimer *Timer1;
    FormStorage *FormStorage1;

    // What the view shows: picture 2's placement, zoom, scroll, mode and blinking.
    OverlayState *const state;
    UndoHistory history;
    MeterLink *meterLink;
    // Picture 2 aligned, the difference and the transform, from the view's menu.
    AlignedOutput *alignedOutput;
    // Saves the output off the user-interface thread; it reads the pictures while it renders.
    PictureSaver *saver;
    // Sessions: saving and opening the window's work, the recent ones, the caption's name.
    SessionLink *sessionLink = nullptr;

    Picture di0; // picture 2, the overlay
    Picture di;  // picture 1, the base
    QImage bit;  // the composite bitmap
    bool first = false;
    bool paintforexport = false;
    // The blink's phase: picture 2 is hidden while set.
    bool notshowbild2() const { return state->picture2Hidden(); }
    // The pictures that the first show loads: picture 1 and, when given, picture 2; picture
    // 2 stays blank when only one is given. Empty means bild1.jpg and bild2.jpg from the
    // working directory. Set before the first show.
    QStringList startFiles;
    // A session file that the first show opens in place of the start pictures.
    QString startSession;
    // Renders so far, of the view and of the output, for tests that count them.
    int renderCount() const;
    // A save started and not yet ended.
    bool saving() const;

    void LadeBild(const QString &fname);
    void LadeBild2(const QString &fname);
    // Loads dropped or named files: one file as picture 1 or picture 2, two as both; a
    // session file alone opens the session.
    void loadFiles(const QStringList &files, bool asPicture2);

    // Event handlers.
    void FormCreate(QObject *sender);
    void FormShow(QObject *sender);
    void OpenPictureBtnClick(QObject *sender);
    void Bild2OffnenBtnClick(QObject *sender);
    void ScrollBar1Change(QObject *sender);
    void ScrollBar2Change(QObject *sender);
    void MilliSekEdChange(QObject *sender);
    void EinAusblendenCheckClick(QObject *sender);
    void Timer1Timer(QObject *sender);
    void PrinterSetupBtnClick(QObject *sender);
    void BildSpeichernBtnClick(QObject *sender);
    void PrintBtnClick(QObject *sender);
    void AboutBtnClick(QObject *sender);
    void OverlapBtnClick(QObject *sender);
    void OverLapBtn2Click(QObject *sender);
    void PasspunkteBtnClick(QObject *sender);
    void PaintBox1Paint(QObject *sender);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createView();
    void connectHandlers();
    void stateChanged(OverlayState::Changes what);
    void showScrollRange(QScrollBar *bar);
    void showReadout();
    QSize smallestWhole() const;
    void layoutView();
    bool loadInto(Picture &target, QString &targetName, const QString &fname,
                  Result<Picture> loaded);
    void LadeBild(const QString &fname, Result<Picture> loaded);
    void LadeBild2(const QString &fname, Result<Picture> loaded);
    // Picture 1 or 2 (`picture`) came from `fname`: when that is another file than before,
    // or the same one changed, the control points of the old pictures go.
    void pictureLoaded(int picture, const QString &fname);
    void showFileNames();
    // The pictures of a session, as one change: picture i + 1 from `files[i]` with
    // `loaded[i]`; an empty name makes it the blank picture.
    void showSessionPictures(const QStringList &files, std::vector<Result<Picture>> &loaded);
    // The control-point dialog; made first when `make` is set, else null until it is.
    ControlPointDialog *controlPointDialog(bool make);
    QString chooseFile(const QString &title);
    // The output's parameters: the margins and the zoom chosen in the output dialog, or
    // `zoom` when given.
    Overlay::Params outputParams(std::optional<Extended> zoom = std::nullopt) const;
    Overlay::CompareView outputView() const;
    // The composed output of `p`, rendered here; a composite too large is refused with a
    // message.
    std::optional<QImage> renderForExport(const Overlay::Params &p);
    // The save dialog offers the format of `filter` (one of its filters), and a name typed
    // without an extension gets that format's.
    void useSaveFormat(const QString &filter);
    // The save dialog's file and the JPEG quality, asked; empty when the user cancels.
    QString chooseSaveFile(PictureFile::SaveOptions &options);
    // The pictures are about to be replaced: whatever reads them off this thread lets go.
    void letGoOfPictures();

    QString fileName1; // of picture 1, empty until a file loaded
    QString fileName2;
    PictureSource source1, source2; // of picture 1 and 2, empty until a file loaded
    // The control-point dialog, made at its first opening.
    ControlPointDialog *PasspunkteDialog = nullptr;
    int m_outputRenders = 0;
    int m_jpegQuality = 90;
};

extern TMainForm *MainForm;
