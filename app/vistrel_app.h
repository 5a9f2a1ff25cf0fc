#pragma once
// The application object: it starts and ends the program. It works on the process's
// QApplication (created first by main, or by a test's main), names the organisation and the
// program, installs the desktop services and the string table, owns the command router (with
// itself as the last target on the route), the single document and the main window.
// User-interface thread only.

#include "controls/cmd_target.h"

#include <memory>
#include <QString>
#include <QStringList>

class CMainFrame;
class CMfcDocument;
class CommandRouter;
class ShellServices;

class CVistrelApp : public CCmdTarget
{
public:
    CVistrelApp();
    // Destroys the main window (its views, then its provider manager), then the document.
    ~CVistrelApp() override;

    // Start-up: paths is the command line without the program name and options: empty for the
    // new-document command, or one file to open. False ends the program (a file that cannot be
    // opened has been reported). The main window is shown maximised on success.
    bool InitInstance(const QStringList& paths);

    // Navigates the main window to path once it exists; always remembers path as pending.
    bool SetStartPath(const QString& path);
    const QString& GetPendingPath() const { return m_pendingPath; }

    // The main window once start-up created it (null before).
    CMainFrame* GetMainFrame() const { return m_mainWnd; }
    CMfcDocument* GetDocument() const { return m_document.get(); }
    CommandRouter* GetCommandRouter() const { return m_router.get(); }

    bool OnCmdMsg(u32 id, CCmdUI* ui) override;

    // The application's commands (its command table).
    void OnFileReread();
    void OnAppExit();
    // The About box, modal, owned by the main window.
    void OnAppAbout();

private:
    // The new-document command: the first time it creates the document, the frame and the
    // views; later every view receives its initial update again.
    bool OnFileNew();
    // Creates the document, the frame and the views once (without their initial update).
    bool EnsureFrame();
    // Start-up could not make the main window: says so, false.
    bool ReportNoFrame();

    std::unique_ptr<ShellServices> m_shellServices;
    std::unique_ptr<CommandRouter> m_router;
    std::unique_ptr<CMfcDocument> m_document;
    std::unique_ptr<CMainFrame> m_frame;
    CMainFrame* m_mainWnd = nullptr; // set once the first document command completed
    QString m_pendingPath;
};
