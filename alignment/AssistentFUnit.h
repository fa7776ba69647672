// The landmark picking dialog: shows a picture at an adjustable zoom in a scroll box and
// takes two distinct points clicked on it, in picture pixels. pickTwoPoints lends it the
// picture, starts it at the zoom at which the picture fits, shows it modally and reads
// back `mode`: only 2 means that `poi1` and `poi2` hold two picked points. The dialog
// closes itself after the second point.
#pragma once

#include "AlignmentMath.h"
#include "LandmarkPicker.h"
#include "Picture.h"

#include <QDialog>

#include <cstdint>

class ClippedPaintBox;
class FormStorage;
class QFrame;
class QLabel;
class QScrollArea;
class SpinEdit;

class TAssistentForm : public QDialog, public LandmarkPicker {
    Q_OBJECT
public:
    explicit TAssistentForm(QWidget *parent = nullptr);
    ~TAssistentForm() override;

    // Controls, named as in the window designer.
    QFrame *Panel1;
    QLabel *Label1;
    SpinEdit *zoomed;
    QLabel *Label2;
    QScrollArea *ScrollBox1;
    ClippedPaintBox *PaintBox1;
    FormStorage *FormStorage1;

    // Fields.
    const Picture *di = nullptr; // the picture, borrowed for the time of pickTwoPoints
    std::int32_t mode = 0;       // 0 waiting for the first point, 1 for the second, 2 done
    AlignmentMath::Point poi1;   // the first point, valid in mode 1 and 2
    AlignmentMath::Point poi2;   // the second point, valid in mode 2; never equal to poi1
    bool first = false;          // set at the first showing

    // Event handlers.
    void FormShow(QObject *sender);
    void PaintBox1MouseDown(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                            int X, int Y);
    void PaintBox1Paint(QObject *sender);
    void zoomedChange(QObject *sender);

    std::optional<Points> pickTwoPoints(const Picture &picture) override;

    // Every way of closing ends here: OK, Cancel, Esc, the close box and `close`.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    // The tooltips of every control, in one place.
    void addToolTips();
    // The narrowest width of the hint at which its wrapped lines fit its height.
    int narrowestHint() const;
    // The smallest size at which the panel shows every control whole and the scroll box
    // keeps some room: the window's minimum.
    QSize smallestWhole();
    // The zoom at which the picture fits the scroll box.
    std::int32_t fitZoom() const;
    void layoutControls();
    void drawCross();
};

extern TAssistentForm *AssistentForm;
