// Under the control-point dialog's table: each model's mean and largest error with the chosen
// one marked, what the fit is worth in warnings, and the better model offered with one click.
#pragma once

#include "FitCheck.h"

#include <QWidget>

class QLabel;
class QPushButton;

class FitSummary : public QWidget {
    Q_OBJECT
public:
    explicit FitSummary(QWidget *parent = nullptr);

    // Shows what `assessment` says; nothing when no model could be fitted.
    void setAssessment(const ControlPoints::Assessment &assessment);

    QLabel *ModelLabel;
    QLabel *WarningLabel;
    QPushButton *BetterModelBtn;

signals:
    // The user took the better model offered.
    void modelChosen(ControlPoints::Model model);

private:
    std::optional<ControlPoints::Model> m_better;
};
