// The output margins dialog: four margins, left, top, right and bottom, in pixels of the
// composite bitmap, that output rendering puts around picture 1.
#pragma once

#include "Numeric.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class SpinEdit;

class TRandForm : public QDialog {
    Q_OBJECT
public:
    explicit TRandForm(QWidget *parent = nullptr);

    struct Margins {
        Extended left = 0, top = 0, right = 0, bottom = 0;
    };
    // The margins as the fields hold them now.
    Margins margins() const;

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
