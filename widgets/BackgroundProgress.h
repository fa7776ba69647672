// The progress of a job on a runner, for the user: a progress dialog that appears only when
// the job takes longer than a moment, with "Abbrechen", which cancels the runner's work,
// and a bar that follows the job's progress when the job reports one.
#pragma once

#include "Background.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QProgressDialog;
class QWidget;

class BackgroundProgress : public QObject {
    Q_OBJECT
public:
    // The dialog says `label` under `title`, over `parent`, and is named `dialogName`.
    BackgroundProgress(Background::Runner &runner, QWidget *parent, const QString &title,
                       const QString &label, const QString &dialogName);
    ~BackgroundProgress() override;

    static constexpr int kDelayMs = 500;

    // A job was started: the dialog comes after `delayMs` unless finish() comes first.
    void start(const Background::Progress &progress = {}, int delayMs = kDelayMs);
    // The job was delivered: the dialog goes.
    void finish();
    // The dialog while it shows, else null.
    QProgressDialog *dialog() const;

private:
    void showDialog();
    void follow();

    Background::Runner &m_runner;
    QWidget *m_parent;
    QString m_title, m_label, m_name;
    Background::Progress m_progress;
    QTimer m_delay, m_poll;
    QPointer<QProgressDialog> m_dialog;
};
