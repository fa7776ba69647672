// The print layout dialog: the user decides how a picture lies on the printer page (the
// whole page or percentages of it, keeping the picture's ratio or not, centred or in the
// corner) and sees it on a preview of the current printer's page. It lays out only;
// printing is the caller's.
#pragma once

#include "Picture.h"
#include "PrintLayout.h"

#include <QDialog>
#include <QSize>

class FormStorage;
class PaintBox;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class SpinEdit;

class TPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintForm(QWidget *parent = nullptr);

    // Controls, named as in the window designer. The printer setup is the program's
    // (PrinterSetup), shared with the main window.
    QPushButton *OkBitBtn1;
    QPushButton *CancelBitBtn2;
    QFrame *Panel1;
    QLabel *RxLabel1;
    QPushButton *PrintSetupBtn;
    PaintBox *PrintPaintBox;
    QGroupBox *GroupBox1;
    QRadioButton *UseFullCheck;
    QRadioButton *UserdefCheck;
    QLabel *RxLabel2;
    QLabel *RxLabel3;
    QGroupBox *GroupBox2;
    QCheckBox *SverhCheck;
    QCheckBox *ZentrCheck;
    QFrame *Bevel1;
    FormStorage *FormStorage1;
    SpinEdit *BreitEdit;
    SpinEdit *HochEdit;

    const Picture *di = nullptr; // the picture to lay out, borrowed while a Showing lasts
    bool inedit = false;         // true while a percentage link runs

    // Lends the dialog a picture for as long as this lives: the dialog never holds one
    // beyond the call that shows it.
    class Showing {
    public:
        Showing(TPrintForm &form, const Picture &picture) : m_form(form) { m_form.di = &picture; }
        ~Showing() { m_form.di = nullptr; }
        Showing(const Showing &) = delete;
        Showing &operator=(const Showing &) = delete;

    private:
        TPrintForm &m_form;
    };

    // Event handlers.
    void PrintPaintBoxPaint(QObject *sender);
    void BreitEditChange(QObject *sender);
    void HochEditChange(QObject *sender);
    void UserdefCheckClick(QObject *sender);
    void FormShow(QObject *sender);
    void PrintSetupBtnClick(QObject *sender);

    // The settings as the controls hold them: the dialog's result.
    PrintLayout::Options layoutOptions() const;
    // The current printer's page in printer pixels, read afresh.
    static QSize printerPage();

    // Drawings of the preview so far, for tests that count them.
    int previewCount = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void createControls();
    // The tooltips of every control, in one place.
    void addToolTips();
    void connectHandlers();
    // Draws the preview at once: through the window system's paint when the box is not
    // painting already, else straight onto the canvas that the running paint shows.
    void repaintPreview();

    // The borrowed picture's size, 0 without one.
    std::int32_t pictureWidth() const { return di ? di->width() : 0; }
    std::int32_t pictureHeight() const { return di ? di->height() : 0; }

    bool m_inPaintEvent = false;
};

extern TPrintForm *PrintForm;
