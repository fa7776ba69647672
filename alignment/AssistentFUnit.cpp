#include "AssistentFUnit.h"

TAssistentForm *AssistentForm = nullptr;

TAssistentForm::TAssistentForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AssistentForm"));
}
