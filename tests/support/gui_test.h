#pragma once
// Support for window tests: every message box is answered by a script instead of a person.
// While a MessageScript lives it records each box and answers with the queued buttons in order;
// a box with nothing queued fails the test and is answered Cancel (No for a Yes/No box).

#include "controls/message_box.h"

#include <QList>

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
