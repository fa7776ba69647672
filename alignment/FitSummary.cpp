/*
 * Shows an assessment as lines of text, warnings and a button offering the better model.
 * setAssessment() rewrites the three widgets and m_better together, so nothing of an earlier
 * assessment remains. A click only sends modelChosen with the remembered model; the display
 * changes with the next setAssessment().
 */
#include "FitSummary.h"

#include "Reasons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FitSummary::FitSummary(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FitSummary"));
    ModelLabel = new QLabel(this);
    ModelLabel->setObjectName(QStringLiteral("ModelLabel"));
    ModelLabel->setTextFormat(Qt::RichText);
    ModelLabel->setToolTip(QStringLiteral(
        "Der mittlere und der größte Fehler der Paare unter jedem Modell, in Pixeln von Bild 1; "
        "das gewählte ist fett. Darunter, welchen Teil der Überlappung die Paare aufspannen: "
        "Nur dort ist die Ausrichtung geprüft."));
    WarningLabel = new QLabel(this);
    WarningLabel->setObjectName(QStringLiteral("WarningLabel"));
    WarningLabel->setWordWrap(true);
    WarningLabel->setStyleSheet(QStringLiteral("color: #a40000;"));
    BetterModelBtn = new QPushButton(this);
    BetterModelBtn->setObjectName(QStringLiteral("BetterModelBtn"));
    // In a dialog, Qt would otherwise let the Enter key press this button and change the model
    // unasked.
    BetterModelBtn->setAutoDefault(false);
    BetterModelBtn->setToolTip(QStringLiteral("Das Modell wählen, das die Paare besser erklärt."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ModelLabel);
    layout->addWidget(WarningLabel);
    layout->addWidget(BetterModelBtn, 0, Qt::AlignLeft);
    connect(BetterModelBtn, &QPushButton::clicked, this, [this] {
        if (m_better)
            emit modelChosen(*m_better);
    });
    // An empty assessment holds three failures and no warnings, so the labels and the button start
    // hidden.
    setAssessment({});
}

void FitSummary::setAssessment(const ControlPoints::Assessment &assessment)
{
    QStringList lines;
    for (const ControlPoints::Model m : ControlPoints::kModels) {
        const Result<ControlPoints::Fit> &fit = assessment.fitOf(m);
        if (!fit)
            continue;
        // The label reads rich text, so the name is escaped before it goes between tags.
        QString line =
            QStringLiteral("%1: %2 px, größter %3 px")
                .arg(Reasons::modelName(m).toHtmlEscaped(), ControlPoints::decimalText(fit->rms),
                     ControlPoints::decimalText(fit->largest));
        if (m == assessment.chosen)
            line = QStringLiteral("<b>%1</b>").arg(line);
        lines << line;
    }
    // Below three fitted pairs the share is only its default of 0 and would mislead.
    if (assessment.fit() && assessment.fit()->fitted >= 3)
        lines << QStringLiteral("Die Paare spannen %1 % der Überlappung auf.")
                     .arg(qRound(100 * assessment.coverage.share));
    ModelLabel->setText(lines.join(QStringLiteral("<br>")));
    ModelLabel->setVisible(!lines.isEmpty());
    WarningLabel->setText(assessment.warnings.join(QLatin1Char('\n')));
    WarningLabel->setVisible(!assessment.warnings.isEmpty());
    // Kept for the click, which comes after `assessment` may be gone.
    m_better = assessment.better;
    if (m_better)
        BetterModelBtn->setText(
            QStringLiteral("„%1“ übernehmen").arg(Reasons::modelName(*m_better)));
    BetterModelBtn->setVisible(m_better.has_value());
}
