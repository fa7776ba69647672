// The landmark picking dialog: shows a picture and takes two clicked points in it.
#pragma once

#include "Pixlane.h"

#include <QDialog>

class TAssistentForm : public QDialog {
    Q_OBJECT
public:
    explicit TAssistentForm(QWidget *parent = nullptr);

    dib di{}; // the picture, a copy of its owner's record
};

extern TAssistentForm *AssistentForm;
