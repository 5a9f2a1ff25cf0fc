/*
 * Shows a modal progress dialog only after a delay that counts just the time spent with no
 * question open. The question signals pause and resume that count and hide or restore the dialog
 * around each question. The constructor starts the clock and a single-shot timer unless a question
 * is already open. SetValue and the timer both go through ShowWhenDue, which either re-arms the
 * timer for the time left or shows the dialog once. Close stops the timer and keeps the dialog
 * from showing again.
 */
#include "controls/progress_window.h"

#include "controls/message_box.h"

#include <QProgressDialog>

#include <climits>

ProgressWindow::ProgressWindow(QWidget* owner, int maximum, int showAfterMs)
    : m_dialog(new QProgressDialog(owner)), m_showAfterMs(showAfterMs)
{
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // A maximum of 0 or below becomes 1, so the range is never empty.
    m_dialog->setRange(0, std::max(1, maximum));
    // The dialog's own clock would show it over an open question; this object decides instead.
    m_dialog->setMinimumDuration(INT_MAX);
    m_dialog->setValue(0);

    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &ProgressWindow::ShowWhenDue);
    QuestionSignals& questions = QuestionSignals::Instance();
    connect(&questions, &QuestionSignals::Opened, this, &ProgressWindow::OnQuestionOpened);
    connect(&questions, &QuestionSignals::Closed, this, &ProgressWindow::OnQuestionClosed);
    // A question may already be open here; the clock then stays invalid until the last Closed
    // brings the count to zero.
    m_questionsOpen = questions.OpenCount();
    if (m_questionsOpen == 0) {
        m_running.start();
        m_showTimer.start(m_showAfterMs);
    }
}

ProgressWindow::~ProgressWindow()
{
    delete m_dialog;
}

void ProgressWindow::SetValue(int value)
{
    m_dialog->setValue(value);
    ShowWhenDue();
}

void ProgressWindow::Close()
{
    m_closed = true;
    m_showTimer.stop();
    m_dialog->close();
}

qint64 ProgressWindow::ElapsedWithoutQuestions() const
{
    // For example, with showAfterMs 500, 300 ms pass and a question opens, so m_elapsedBefore
    // becomes 300. After the question closes and 150 ms more pass, this returns 450 and
    // ShowWhenDue waits 50 more.
    return m_elapsedBefore + (m_running.isValid() ? m_running.elapsed() : 0);
}

void ProgressWindow::ShowWhenDue()
{
    if (m_shown || m_closed || m_questionsOpen > 0) return;
    const qint64 remaining = m_showAfterMs - ElapsedWithoutQuestions();
    if (remaining > 0) {
        // The timer is armed only when idle, so frequent SetValue calls do not keep pushing it
        // back.
        if (!m_showTimer.isActive()) m_showTimer.start(int(remaining));
        return;
    }
    m_shown = true;
    m_showTimer.stop();
    // forceShow marks the dialog as shown, so that from now on setValue lets the Cancel button
    // work even while the operation keeps the thread busy.
    QMetaObject::invokeMethod(m_dialog, "forceShow", Qt::DirectConnection);
}

void ProgressWindow::OnQuestionOpened()
{
    // Nested questions: only the first one pauses the clock and hides the dialog.
    if (m_questionsOpen++ > 0) return;
    m_elapsedBefore = ElapsedWithoutQuestions();
    m_running.invalidate();
    m_showTimer.stop();
    if (m_dialog->isVisible()) {
        m_hiddenForQuestion = true;
        m_dialog->hide();
    }
}

void ProgressWindow::OnQuestionClosed()
{
    // A Closed with no question counted is ignored; only the last closing question resumes the
    // clock.
    if (m_questionsOpen == 0 || --m_questionsOpen > 0) return;
    m_running.start();
    // A dialog that was hidden for the question comes back at once; otherwise the delay check runs
    // again.
    if (m_hiddenForQuestion && !m_closed) {
        m_hiddenForQuestion = false;
        m_dialog->show();
        return;
    }
    ShowWhenDue();
}
