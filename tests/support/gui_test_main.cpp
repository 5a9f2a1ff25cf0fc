// main() of the window tests: an offscreen application, and no message box ever waits for a
// person (an unscripted box fails the test).

#include "controls/message_box.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brenvik"));
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    SetMessageResponder([](const MessageRequest& request) {
        ADD_FAILURE() << "message box without a script: " << request.text.toStdString();
        return (request.type & 0xF) == kMbYesNo ? int(kIdNo) : int(kIdCancel);
    });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
