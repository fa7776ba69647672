// The output dialog: four margins, left, top, right and bottom, in pixels of the composite
// bitmap, that output rendering puts around picture 1, and the output's resolution: the
// view's global zoom, picture 1's full resolution or a zoom of its own. The resolution
// chosen is kept across starts.
#pragma once

#include "Numeric.h"

#include <QDialog>

class FormStorage;
class QFrame;
class QGroupBox;
class QLabel;
class QRadioButton;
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

    enum class Resolution { View, Full, Percent };
    Resolution resolution() const;
    void setResolution(Resolution resolution);
    // Shows the view's global zoom in the first choice; call before showing.
    void setViewZoom(Extended zoom);
    // The global zoom of the output for the choice made, given the view's.
    Extended outputZoom(Extended viewZoom) const;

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
    QGroupBox *resolutionGroup;
    QRadioButton *viewResolutionRadio;
    QRadioButton *fullResolutionRadio;
    QRadioButton *percentResolutionRadio;
    SpinEdit *percentResolutionEdit;
    FormStorage *formStorage;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void createResolutionGroup();

    bool m_restored = false;
};

extern TRandForm *RandForm;
