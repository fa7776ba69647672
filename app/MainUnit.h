// The main window: owns picture 1 and picture 2 and the composite bitmap, carries every
// control that sets how picture 2 lies over picture 1, loads pictures, blinks, and
// renders the view after every change.
#pragma once

#include "Picture.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

class ControlPointDialog;
class FormStorage;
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
    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;
    QTimer *Timer1;
    FormStorage *FormStorage1;

    // Fields.
    Picture di0; // picture 2, the overlay
    Picture di;  // picture 1, the base
    QImage bit;  // the composite bitmap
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

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    // The tooltips of every control, in one place.
    void addToolTips();
    // The smallest size at which the panel shows every control whole and the view keeps
    // some room: the window's minimum.
    QSize smallestWhole() const;
    void layoutView();
    // Loads a picture file into `target` and its name into `targetName`; a failure is told
    // and changes neither.
    bool loadInto(Picture &target, QString &targetName, const QString &fname);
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
};

extern TMainForm *MainForm;
