#include "Windows.h"

#include "AboutBoxUnit.h"
#include "AssistentFUnit.h"
#include "MainUnit.h"
#include "PrintFUnit.h"
#include "RandFUnit.h"

#include <QApplication>

namespace Windows {

void create()
{
    // Every window speaks in the same small face; where it is missing, its substitutes
    // run a little wider, hence the narrower stretch.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    font.setStretch(95);
    QApplication::setFont(font);

    MainForm = new TMainForm;
    AssistentForm = new TAssistentForm(MainForm);
    PrintForm = new TPrintForm(MainForm);
    AboutBox = new TAboutBox(MainForm);
    RandForm = new TRandForm(MainForm);
}

void destroy()
{
    delete MainForm;
    MainForm = nullptr;
    AssistentForm = nullptr;
    PrintForm = nullptr;
    AboutBox = nullptr;
    RandForm = nullptr;
}

} // namespace Windows
