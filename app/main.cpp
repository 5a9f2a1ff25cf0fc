// vistrel: the image browser, viewer and converter window.
//
//     vistrel [FILE]
//
// Without FILE the window opens on the current folder; with FILE it opens on FILE's folder with
// FILE selected and shown. The hidden option --screenshot PATH lets the window run for a few
// seconds, saves what the display shows of it as a PNG at PATH and exits: `make run` uses it on
// a machine without a desktop, where the window runs on a virtual display nobody looks at.

#include "app/main_frame.h"
#include "app/vistrel_app.h"
#include "framework/shell_services.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int kScreenshotDelayMs = 3000;

// Saves the window as the display shows it (the whole window area read back from the screen);
// a platform that cannot read its screen gives the window's own rendering instead.
bool SaveScreenshot(CMainFrame& frame, const QString& path)
{
    QPixmap shot;
    if (QScreen* screen = frame.screen()) shot = screen->grabWindow(frame.winId());
    if (shot.isNull()) shot = frame.grab();
    return !shot.isNull() && shot.save(path, "PNG");
}
} // namespace

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    // Before anything asks the MIME database: icons look their types up too.
    UseOwnMimeDefinitions();
    CVistrelApp app;

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Vistrel: browse, view and convert the artwork of a game."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The picture to show; its folder is listed."),
                                 QStringLiteral("[FILE]"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Save a screenshot to PATH and exit."),
                                  QStringLiteral("PATH"));
    screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(screenshot);
    parser.process(qtApp);

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "vistrel: give at most one file (see --help)\n");
        return 2;
    }
    if (!app.InitInstance(files)) return 1;

    int result = 0;
    if (parser.isSet(screenshot)) {
        const QString path = parser.value(screenshot);
        QTimer::singleShot(kScreenshotDelayMs, &qtApp, [&] {
            if (SaveScreenshot(*app.GetMainFrame(), path)) {
                std::printf("vistrel: screenshot saved to %s\n", qPrintable(path));
            } else {
                std::fprintf(stderr, "vistrel: cannot save the screenshot to %s\n",
                             qPrintable(path));
                result = 1;
            }
            QApplication::quit();
        });
    }
    const int loop = qtApp.exec();
    return result != 0 ? result : loop;
}
