/*
 * Turns a MessageRequest into a QMessageBox, or into a call to the installed responder, and maps
 * between the program's button-set, icon and result codes and Qt's. The low four bits of type pick
 * the buttons and the next four the icon. ShowMessage and ShowMessageText build a request and
 * funnel into ShowMessageRequest, which fills in owner and caption, counts the question as open
 * for its whole run and returns the chosen result, plus kIdChecked when the check box was ticked.
 */
#include "controls/message_box.h"

#include "controls/command_ids.h"
#include "controls/string_table.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdarg>

namespace {
MessageResponder g_responder;
QPointer<QWidget> g_mainWindow;

QMessageBox::StandardButtons ButtonsFor(u32 type)
{
    switch (type & 0xF) {
    case kMbOkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case kMbYesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case kMbYesNo:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::StandardButton ButtonOf(int result)
{
    switch (result) {
    case kIdOk:
        return QMessageBox::Ok;
    case kIdCancel:
        return QMessageBox::Cancel;
    case kIdYes:
        return QMessageBox::Yes;
    case kIdNo:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

QMessageBox::Icon IconFor(u32 type)
{
    switch (type & 0xF0) {
    case kMbIconError:
        return QMessageBox::Critical;
    case kMbIconQuestion:
        return QMessageBox::Question;
    case kMbIconWarning:
        return QMessageBox::Warning;
    case kMbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int ResultOf(int button, u32 type)
{
    switch (button) {
    case QMessageBox::Ok:
        return kIdOk;
    case QMessageBox::Yes:
        return kIdYes;
    case QMessageBox::No:
        return kIdNo;
    case QMessageBox::Cancel:
        return kIdCancel;
    default:
        // Any other result, such as Escape or closing the box, maps to No for a Yes/No box, which
        // has no Cancel button, and to Cancel otherwise.
        return (type & 0xF) == kMbYesNo ? kIdNo : kIdCancel;
    }
}
} // namespace

QuestionSignals& QuestionSignals::Instance()
{
    static QuestionSignals instance;
    return instance;
}

namespace {
// Counts a question as open from before it shows until after it is answered.
class OpenQuestion
{
public:
    explicit OpenQuestion(int& open) : m_open(open)
    {
        ++m_open;
        emit QuestionSignals::Instance().Opened();
    }
    ~OpenQuestion()
    {
        --m_open;
        emit QuestionSignals::Instance().Closed();
    }

private:
    int& m_open;
};
} // namespace

MessageResponder SetMessageResponder(MessageResponder responder)
{
    // Moves the old responder out before moving the new one in, so the caller gets the previous
    // one back intact.
    MessageResponder previous = std::move(g_responder);
    g_responder = std::move(responder);
    return previous;
}

void SetMainWindow(QWidget* window)
{
    g_mainWindow = window;
}

QWidget* GetMainWindow()
{
    return g_mainWindow.data();
}

int ShowMessageText(QWidget* owner, u32 type, const QString& caption, const QString& text)
{
    MessageRequest request;
    request.owner = owner;
    request.type = type;
    request.caption = caption;
    request.text = text;
    return ShowMessageRequest(std::move(request));
}

int ShowMessageRequest(MessageRequest request)
{
    // Falls back to the main window only while it is visible, so a hidden main window never
    // parents a box.
    if (!request.owner && g_mainWindow && g_mainWindow->isVisible()) request.owner = g_mainWindow;
    if (request.caption.isNull()) request.caption = LoadResString(res::kAppTitle);
    // Constructed before the responder branch, so answers from a responder also raise Opened and
    // Closed.
    const OpenQuestion open(QuestionSignals::Instance().m_open);
    if (g_responder) return g_responder(request);

    QMessageBox box(IconFor(request.type), request.caption, request.text, ButtonsFor(request.type),
                    request.owner);
    for (const auto& [result, text] : request.buttonTexts)
        if (QAbstractButton* button = box.button(ButtonOf(result))) button->setText(text);
    if (request.defaultButton != 0) box.setDefaultButton(ButtonOf(request.defaultButton));
    // The box takes ownership of the check box.
    if (!request.checkBoxText.isEmpty()) box.setCheckBox(new QCheckBox(request.checkBoxText));
    const int button = box.exec();
    // Read before the box is destroyed at return.
    const bool checked = box.checkBox() && box.checkBox()->isChecked();
    return ResultOf(button, request.type) | (checked ? kIdChecked : 0);
}

int ShowMessage(QWidget* owner, u32 type, const QString& caption, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    return ShowMessageText(owner, type, caption, text);
}
