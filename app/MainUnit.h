// The main window: owns picture 1 and picture 2 and the composite bitmap, carries every
// control that sets how picture 2 lies over picture 1, loads pictures, blinks, and
// renders the view after every change.
#pragma once

#include "MisalignmentMeter.h"
#include "OverlayGeometry.h"
#include "OverlayRenderer.h"
#include "ParameterHistory.h"
#include "Picture.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>

class ControlPointDialog;
class FormStorage;
class QAction;
class QActionGroup;
class QComboBox;
class PaintBox;
class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;
class SpinEdit;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override = default;

    // Controls, named as in the window designer.
    QFrame *Panel1;
    QPushButton *OpenPictureBtn;
    QPushButton *Bild2OffnenBtn;
    QPushButton *OverlapBtn;
    QPushButton *BildSpeichernBtn;
    QLabel *Label1;
    SpinEdit *zoomed;
    QLabel *Label2;
    SpinEdit *Zoomed2;
    QLabel *Label3;
    SpinEdit *TransEd;
    QLabel *Label7;
    SpinEdit *StauchYEd;
    QCheckBox *EinAusblendenCheck;
    QLabel *Label8;
    SpinEdit *MilliSekEd;
    QLabel *Label4;
    SpinEdit *XmoveEd;
    QLabel *Label5;
    SpinEdit *YMoveEd;
    QLabel *Label6;
    SpinEdit *WinkelEd;
    QPushButton *PrinterSetupBtn;
    QPushButton *PrintBtn;
    QPushButton *AboutBtn;
    QPushButton *OverLapBtn2;
    QPushButton *PasspunkteBtn;
    QScrollBar *ScrollBar1;
    QScrollBar *ScrollBar2;
    QFrame *ScrollBox1;
    PaintBox *PaintBox1;
    QLabel *ansichtLabel;
    QComboBox *AnsichtCombo;
    QLabel *InfoLabel;
    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;
    QTimer *Timer1;
    FormStorage *FormStorage1;

    // Fields.
    Picture di0; // picture 2, the overlay
    Picture di;  // picture 1, the base
    QImage bit;  // the composite bitmap
    // Measures the view's misalignment off this thread; goes before the pictures it reads.
    std::unique_ptr<Misalignment::MisalignmentMeter> meter;
    bool notshowbild2 = false;
    bool first = false;
    bool paintforexport = false;
    // The pictures that the first show loads: picture 1 and, when given, picture 2; picture
    // 2 stays blank when only one is given. Empty means bild1.jpg and bild2.jpg from the
    // working directory. Set before the first show.
    QStringList startFiles;

    void LadeBild(const QString &fname);
    void LadeBild2(const QString &fname);

    // Event handlers.
    void FormCreate(QObject *sender);
    void FormShow(QObject *sender);
    void OpenPictureBtnClick(QObject *sender);
    void Bild2OffnenBtnClick(QObject *sender);
    void zoomedChange(QObject *sender);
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

    // The control-point dialog, made at its first opening.
    ControlPointDialog *PasspunkteDialog = nullptr;

    // Renders so far, for tests that count them.
    int renderCount = 0;

    // The workspace's commands, with their shortcuts; also in the view's context menu.
    QAction *fitAction;        // Ctrl+0
    QAction *actualSizeAction; // Ctrl+1
    QAction *resetAction;      // Ctrl+R, "Bild 2 zurücksetzen"
    QAction *undoAction;       // Ctrl+Z
    QAction *redoAction;       // Ctrl+Shift+Z, Ctrl+Y
    QActionGroup *modeActions; // one per compare mode, keys 1 to 5 in the view
    QAction *fineAlignAction;  // Ctrl+E, "Feinabgleich"

    Overlay::CompareMode compareMode() const;
    void setCompareMode(Overlay::CompareMode mode);
    // Where the divider of the split view stands, as a fraction of the view's width.
    double splitFraction = 0.5;

    // The undo history of the seven parameter controls. `checkpoint` ends the step under
    // way (nothing when nothing changed).
    ParameterHistory history;
    ParameterHistory::State parameterState() const;
    void checkpoint();
    void undo();
    void redo();
    void fitView();
    void zoomActualSize();
    void resetPicture2();
    // Puts right what the meter measures in the view, in rounds, as one undo step.
    void fineAlign();

    // Loads dropped or named files: one file as picture 1 or picture 2, two as both.
    void loadFiles(const QStringList &files, bool asPicture2);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createControls();
    // The tooltips of every control, in one place.
    void addToolTips();
    // The smallest size at which the panel shows every control whole and the view keeps
    // some room: the window's minimum.
    QSize smallestWhole() const;
    void layoutView();
    // Puts a loaded picture into `target` and its file's name into `targetName`; a failure
    // is told and changes neither.
    bool loadInto(Picture &target, QString &targetName, const QString &fname,
                  Result<Picture> loaded);
    // What LadeBild and LadeBild2 do with a picture already loaded from `fname`.
    void LadeBild(const QString &fname, Result<Picture> loaded);
    void LadeBild2(const QString &fname, Result<Picture> loaded);
    // The caption with the names of the loaded picture files.
    void showFileNames();
    QString fileName1; // of picture 1, empty until a file loaded
    QString fileName2;
    // Shows the open dialog under `title`; the chosen file, or empty when cancelled.
    QString chooseFile(const QString &title);
    // Renders the composed view for output, margins around picture 1, into `bit`; a
    // composite too large is refused with a message.
    bool renderForExport();
    // Composes the view (or, in export mode, the output) into `bit` and shows it.
    Status render();
    // The overlay parameters as the controls hold them, for the view or the output.
    Overlay::Params overlayParams() const;
    // Widens the scroll bars' ranges to where the drawn pictures reach.
    void updateScrollRanges();

    // The workspace: compare modes, the view's mouse and keys, undo.
    void createWorkspace();
    void AnsichtComboChange(QObject *sender);
    // A typed edit or a burst of wheel notches has ended: one undo step.
    void parameterEditFinished(QObject *sender);
    // Writes all seven parameter controls and renders once.
    void applyParameterState(const ParameterHistory::State &state);
    // Runs `change`, which may write several controls, and renders once after it.
    template <class Change> void renderOnce(Change change);
    int renderHold = 0;
    bool renderPending = false;

    bool viewEvent(QEvent *event);
    void viewMousePress(QMouseEvent *event);
    void viewMouseMove(QMouseEvent *event);
    void viewMouseRelease(QMouseEvent *event);
    void viewWheel(QWheelEvent *event);
    bool viewKeyPress(QKeyEvent *event);
    bool viewKeyRelease(QKeyEvent *event);
    void viewContextMenu(QContextMenuEvent *event);
    void showPointer(QPointF at);
    int dividerX() const;

    enum class Gesture { None, Pan, Move2, Turn, Divider };
    struct Drag {
        Gesture gesture = Gesture::None;
        QPointF start;
        int scrollX = 0, scrollY = 0;
        Extended xMove = 0, yMove = 0, angle = 0;
        Overlay::Params params; // at the start, for turning
        bool turning = false;   // the pointer has left the pivot far enough to give a direction
        double startDirection = 0;
    } drag;
    QTimer *wheelBurst;
    int wheelRemainder = 0;
    bool arrowBurst = false;
    bool spaceHeld = false;
    bool lensInside = false;
    QPoint lensAt;
    // The misalignment meter: what the view shows, its figure, the fine alignment's end.
    void createMeter();
    Misalignment::MisalignmentMeter::View meterView() const;
    // The same from the view's parameters and geometry that a render has at hand.
    Misalignment::MisalignmentMeter::View meterView(const Overlay::Params &p,
                                                    const Overlay::Geometry &g) const;
    void showMeasureLine(const QString &text);
    void viewDrawnForMeter(const Overlay::Params &p, const Overlay::Geometry &g);
    void finishFineAlignment(const Result<FineAlignment::Outcome> &outcome,
                             const ControlPoints::Values &start);
    bool fineAligning = false;
    // Starts picture 2's reduced levels and asks for a new view once they are made.
    void prepareLevels(const Overlay::Geometry &g, bool hidePicture2);
};

extern TMainForm *MainForm;
