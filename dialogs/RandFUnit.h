// The output margins dialog: four margins, left, top, right and bottom, in pixels of the
// composite bitmap, that output rendering puts around picture 1. A plain holder: the
// renderer reads the edits directly.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class SpinEdit;

class TRandForm : public QDialog {
    Q_OBJECT
public:
    explicit TRandForm(QWidget *parent = nullptr);

    QLabel *Label1;
    SpinEdit *RandLEd;
    QLabel *Label2;
    SpinEdit *RandOEd;
    QLabel *Label3;
    SpinEdit *RandREd;
    QLabel *Label4;
    SpinEdit *RandUEd;
    QFrame *Bevel1;
    QPushButton *BitBtn1;
};

extern TRandForm *RandForm;
