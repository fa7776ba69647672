/*
 * Shows a progress dialog for a job once a delay has passed. start() arms the delay timer, whose
 * timeout builds the dialog; the poll timer then carries the job's progress into the bar. finish()
 * stops both timers and drops the dialog, and start() runs it first, so one dialog at most is
 * current.
 */
#include "BackgroundProgress.h"

#include <QProgressDialog>

namespace {
// How often the bar looks at the job's progress.
constexpr int kFollowMs = 100;
} // namespace

BackgroundProgress::BackgroundProgress(Background::Runner &runner, QWidget *parent,
                                       const QString &title, const QString &label,
                                       const QString &dialogName)
    : QObject(parent), m_runner(runner), m_parent(parent), m_title(title), m_label(label),
      m_name(dialogName)
{
    m_delay.setSingleShot(true);
    connect(&m_delay, &QTimer::timeout, this, &BackgroundProgress::showDialog);
    m_poll.setInterval(kFollowMs);
    connect(&m_poll, &QTimer::timeout, this, &BackgroundProgress::follow);
}

BackgroundProgress::~BackgroundProgress()
{
    delete m_dialog;
}

QProgressDialog *BackgroundProgress::dialog() const
{
    return m_dialog;
}

void BackgroundProgress::start(const Background::Progress &progress, int delayMs)
{
    finish();
    m_progress = progress;
    m_delay.start(delayMs);
}

void BackgroundProgress::finish()
{
    m_delay.stop();
    m_poll.stop();
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
        // Cleared by hand: the QPointer would go on naming the dialog until the event loop deletes
        // it.
        m_dialog = nullptr;
    }
}

void BackgroundProgress::showDialog()
{
    if (m_dialog)
        return;
    m_dialog = new QProgressDialog(m_label, QStringLiteral("Abbrechen"), 0, 0, m_parent);
    m_dialog->setObjectName(m_name);
    m_dialog->setWindowTitle(m_title);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    connect(m_dialog, &QProgressDialog::canceled, this, [this] { m_runner.cancel(); });
    follow();
    m_dialog->show();
    m_poll.start();
}

void BackgroundProgress::follow()
{
    const int permille = m_progress.permille();
    // A negative value leaves the range at 0 to 0, which Qt shows as a busy bar without a
    // percentage.
    if (!m_dialog || permille < 0)
        return;
    if (m_dialog->maximum() != 1000)
        m_dialog->setRange(0, 1000);
    m_dialog->setValue(qBound(0, permille, 1000));
}
