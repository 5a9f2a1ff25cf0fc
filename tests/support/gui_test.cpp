#include "support/gui_test.h"

#include <gtest/gtest.h>

MessageScript::MessageScript()
{
    m_previous = SetMessageResponder([this](const MessageRequest& request) {
        m_shown.append(request);
        if (!m_answers.isEmpty()) return m_answers.takeFirst();
        ADD_FAILURE() << "unexpected message box: " << request.text.toStdString();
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
