/*
 * Test doubles for message boxes. MessageScript replaces the global message responder for its
 * lifetime, records each request and pops queued answers, then restores the previous responder
 * when it is destroyed. KeyboardAnswers clears the responder so real boxes open, and polls the
 * top-level widgets every 20 ms. Once the same visible box has been seen for delayMs, it sends a
 * key press and release to the active modal widget.
 */
#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QKeyEvent>
#include <QTimer>

MessageScript::MessageScript()
{
    m_previous = SetMessageResponder([this](const MessageRequest& request) {
        m_shown.append(request);
        if (!m_answers.isEmpty()) return m_answers.takeFirst();
        ADD_FAILURE() << "unexpected message box: " << request.text.toStdString();
        // The low four bits of the type select the button set; a box with no queued answer is
        // refused with No or Cancel.
        return (request.type & 0xF) == kMbYesNo ? int(kIdNo) : int(kIdCancel);
    });
}

MessageScript::~MessageScript()
{
    SetMessageResponder(std::move(m_previous));
}

MessageScript& MessageScript::Answer(int button)
{
    m_answers.append(button);
    return *this;
}

KeyboardAnswers::KeyboardAnswers(int delayMs, int key)
    : m_delayMs(delayMs), m_key(key), m_timer(new QTimer)
{
    // An empty responder lets real boxes show.
    m_previous = SetMessageResponder({}); // real boxes
    m_timer->setInterval(20);
    QObject::connect(m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer->start();
}

KeyboardAnswers::~KeyboardAnswers()
{
    // The timer's slot uses this, so it is deleted before anything else to stop Poll running
    // during destruction.
    delete m_timer;
    SetMessageResponder(std::move(m_previous));
}

void KeyboardAnswers::Poll()
{
    QMessageBox* box = nullptr;
    bool progressShown = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        if (auto* found = qobject_cast<QMessageBox*>(widget)) box = found;
        if (qobject_cast<QProgressDialog*>(widget)) progressShown = true;
    }
    // One clock is shared by every instance and starts on the first poll; only differences of its
    // readings are used.
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    constexpr qint64 kAnswerAgainAfterMs = 3000;
    // With no box, or with the box answered less than 3 seconds ago, timing starts over.
    if (!box || (box == m_answered && clock.elapsed() - m_answeredAt < kAnswerAgainAfterMs)) {
        m_box = nullptr;
        return;
    }
    // A newly seen box starts its delay, and is answered on a later poll.
    if (box != m_box) {
        m_box = box;
        m_boxSeenAt = clock.elapsed();
        return;
    }
    if (clock.elapsed() - m_boxSeenAt < m_delayMs) return;
    // The key goes where the keyboard would send it: the modal window on top.
    QWidget* top = QApplication::activeModalWidget();
    m_seen.append({box->text(), top == box, progressShown});
    m_box = nullptr;
    m_answered = box;
    m_answeredAt = clock.elapsed();
    // When no modal widget is active, the key goes to the box itself.
    QWidget* target = top ? top : box;
    QKeyEvent press(QEvent::KeyPress, m_key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, m_key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}
