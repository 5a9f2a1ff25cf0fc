#pragma once
// The application's message boxes. Every question and error of the program goes through
// ShowMessage, so that tests can install a responder that answers instead of a person.

#include "framework/types.h"

#include <functional>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QWidget;

// Button sets and icons (combine one of each).
enum : u32
{
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};

// Results: the button chosen.
enum : int
{
    kIdOk = 1,
    kIdCancel = 2,
    kIdYes = 6,
    kIdNo = 7,
    // Added to the button's result when the box's check box was ticked.
    kIdChecked = 0x100,
};

struct MessageRequest
{
    QWidget* owner = nullptr;
    u32 type = kMbOk;
    QString caption;
    QString text;
    // Labels that replace the standard ones, by the result of the button (kIdYes: "&Replace").
    QList<QPair<int, QString>> buttonTexts;
    // The result of the button Enter chooses; 0 for the platform's choice.
    int defaultButton = 0;
    // A check box below the text, unticked, when not empty.
    QString checkBoxText;
};

using MessageResponder = std::function<int(const MessageRequest&)>;

// Installs a responder that answers every message box instead of showing it; an empty one
// restores the real boxes. Returns the previous responder.
MessageResponder SetMessageResponder(MessageResponder responder);

// Tells when message boxes open and close, so that windows that would cover a question (a
// progress window) can step aside while one is open. Answers from a responder count as boxes.
class QuestionSignals : public QObject
{
    Q_OBJECT

public:
    static QuestionSignals& Instance();
    int OpenCount() const { return m_open; }

signals:
    void Opened();
    void Closed();

private:
    friend int ShowMessageRequest(MessageRequest);
    int m_open = 0;
};

// The window that owns message boxes when the caller names none (the main window while it is
// visible). Not owned.
void SetMainWindow(QWidget* window);
QWidget* GetMainWindow();

// Shows text with the button set and icon of type. A null caption means the program title.
// Returns the button chosen; Escape or closing the box gives Cancel (or No for Yes/No).
int ShowMessageText(QWidget* owner, u32 type, const QString& caption, const QString& text);
// The same for a request that may also name its buttons, its default button and a check box;
// the result carries kIdChecked when the check box was ticked.
int ShowMessageRequest(MessageRequest request);

// printf-style form: %s takes UTF-8 char*, %ls wchar_t*, and the integer conversions as usual.
int ShowMessage(QWidget* owner, u32 type, const QString& caption, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
