#include "Windows.h"

#include "AboutBoxUnit.h"
#include "AssistentFUnit.h"
#include "MainUnit.h"
#include "PrintFUnit.h"
#include "RandFUnit.h"

namespace Windows {

void create()
{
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
