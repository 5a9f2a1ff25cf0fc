#pragma once
// A cancellable progress window for a long operation on the user-interface thread. It shows
// only once the operation has lasted a moment, and it never covers a question: while a message
// box is open it steps aside (hidden, its delay paused), so the question keeps the keyboard and
// its answer is carried out. User-interface thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QProgressDialog;
class QWidget;

class ProgressWindow : public QObject
{
    Q_OBJECT

public:
    // The window is modal to owner's window and reaches from 0 to maximum; it shows once
    // showAfterMs have passed without a question open.
    ProgressWindow(QWidget* owner, int maximum, int showAfterMs);
    ~ProgressWindow() override;

    // Label, cancel button and the canceled signal are the dialog's own.
    QProgressDialog& Dialog() const { return *m_dialog; }
    // Moves the bar; shows the window when its time has come (a long operation that does not
    // return to the event loop still gets its window, and the Cancel button its clicks).
    void SetValue(int value);
    // Hides the window for good, for an operation that has ended.
    void Close();

private:
    void OnQuestionOpened();
    void OnQuestionClosed();
    void ShowWhenDue();
    qint64 ElapsedWithoutQuestions() const;

    QProgressDialog* m_dialog;
    int m_showAfterMs;
    QTimer m_showTimer;
    QElapsedTimer m_running; // invalid while a question is open
    qint64 m_elapsedBefore = 0;
    int m_questionsOpen = 0;
    bool m_shown = false;
    bool m_hiddenForQuestion = false;
    bool m_closed = false;
};
