#pragma once
// Support for window tests: every message box is answered by a script instead of a person.
// While a MessageScript lives it records each box and answers with the queued buttons in order;
// a box with nothing queued fails the test and is answered Cancel (No for a Yes/No box).

#include "controls/message_box.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>

class MessageScript
{
public:
    MessageScript();
    ~MessageScript();

    // Queues the answers for the next boxes (kIdYes, kIdNo, kIdOk, kIdCancel).
    MessageScript& Answer(int button);
    const QList<MessageRequest>& Shown() const { return m_shown; }
    void Clear() { m_shown.clear(); }

private:
    QList<MessageRequest> m_shown;
    QList<int> m_answers;
    MessageResponder m_previous;
};

// Answers real message boxes with the keyboard, as a person would, through the real event
// loop: each box that opens is answered delayMs later by pressing key in the modal window on
// top. What was on top at that moment is recorded, so a test can tell whether another window
// (a progress window) had taken the box's place.
class KeyboardAnswers
{
public:
    struct Seen
    {
        QString text;            // the box's text
        bool boxOnTop = false;   // the box was the modal window on top and took the key
        bool progressShown = false; // a progress window was visible at that moment
    };

    KeyboardAnswers(int delayMs, int key);
    ~KeyboardAnswers();
    const QList<Seen>& Answered() const { return m_seen; }

private:
    void Poll();

    int m_delayMs;
    int m_key;
    class QTimer* m_timer;
    const void* m_box = nullptr; // the box being timed
    qint64 m_boxSeenAt = 0;
    // The box last answered, while it lives: a key that clicks its button with a short
    // animation leaves it open for a moment, and it must not be answered twice then. A box
    // still open long after (the key went elsewhere) is answered again, so no test hangs.
    QPointer<QMessageBox> m_answered;
    qint64 m_answeredAt = 0;
    QList<Seen> m_seen;
    MessageResponder m_previous;
};
