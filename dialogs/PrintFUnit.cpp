#include "PrintFUnit.h"

TPrintForm *PrintForm = nullptr;

TPrintForm::TPrintForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Bild drucken..."));
}
