// The main window's top panel: the buttons, the number fields of the view's values with
// their labels, the blinking, the compare mode box and the readout. The number fields and
// the mode box are views of the window's state: what the user types or steps goes into
// the state, and what the state holds is shown.
#pragma once

#include "OverlayState.h"

#include <QFrame>

class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class SpinEdit;

class MainPanel : public QFrame {
    Q_OBJECT
public:
    // `modes` are the view's compare modes, which the mode box offers in their order.
    MainPanel(OverlayState &state, QActionGroup *modes, QWidget *parent = nullptr);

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
    QLabel *ansichtLabel;
    QComboBox *AnsichtCombo;
    QLabel *InfoLabel;

    // Key combinations of the window that the number fields leave to its shortcuts.
    void setWindowKeys(const QList<QKeySequence> &keys);

signals:
    // A number field of the view's parameters lost the focus: a typed edit has ended.
    void editFinished();

private:
    struct Field {
        SpinEdit *edit;
        OverlayState::Value value;
    };
    void createButtons();
    void createFields();
    void createModeBox(QActionGroup *modes);
    void addToolTips();
    void show(OverlayState::Changes what);

    OverlayState &m_state;
    QList<Field> m_fields;
    bool m_showing = false; // the state's value is being shown: no edit by the user
};
