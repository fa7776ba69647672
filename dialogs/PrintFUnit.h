// The print layout dialog: previews a picture on the printer page.
#pragma once

#include "Pixlane.h"

#include <QDialog>

class TPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintForm(QWidget *parent = nullptr);

    dib di{}; // the picture to print, a copy of its owner's record
};

extern TPrintForm *PrintForm;
