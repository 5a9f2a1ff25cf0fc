#include "app/vistrel_app.h"

#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "app/mfc_document.h"
#include "controls/command_ids.h"
#include "controls/command_router.h"
#include "controls/message_box.h"
#include "controls/qt_shell_services.h"
#include "controls/string_table.h"
#include "framework/path.h"
#include "framework/shell_services.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {
// The document template's string: window title, document name, name for new documents, file
// filter, file extension, shell file-type identifier and name.
constexpr StringResource kAppStrings[] = {
    {res::kMainFrame, "Vistrel\n\nVistrel\n\n\nVistrel.Document\nVistrel.Document"},
    {res::kAppTitle, "Vistrel"},
    {res::kIdleMessage, "Ready"},
};

constexpr CommandEntry<CVistrelApp> kAppCommands[] = {
    {cmd::kReread, &CVistrelApp::OnFileReread, nullptr},
    {cmd::kExit, &CVistrelApp::OnAppExit, nullptr},
    {cmd::kAbout, &CVistrelApp::OnAppAbout, nullptr},
};
} // namespace

CVistrelApp::CVistrelApp()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Brenvik"));
    QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));
}

CVistrelApp::~CVistrelApp()
{
    // The views hold items of the frame's provider manager: the frame goes first, then the
    // document that listed the views, then the services the views used.
    SetMainWindow(nullptr);
    m_mainWnd = nullptr;
    m_frame.reset();
    m_document.reset();
    if (m_router) m_router->SetApplicationTarget(nullptr);
    m_router.reset();
    if (m_shellServices) InstallShellServices(nullptr);
}

bool CVistrelApp::InitInstance(const QStringList& paths)
{
    RegisterStrings(kAppStrings);
    m_shellServices = std::make_unique<QtShellServices>();
    InstallShellServices(m_shellServices.get());
    m_router = std::make_unique<CommandRouter>();
    m_router->SetApplicationTarget(this);

    // The command line: no argument is the new-document command, a path opens that file.
    if (paths.isEmpty()) {
        if (!m_router->Execute(cmd::kReread) || !m_frame) return ReportNoFrame();
    } else {
        const QString path = QFileInfo(paths.first()).absoluteFilePath();
        if (!EnsureFrame()) return ReportNoFrame();
        m_document->UpdateAllViewsInitial();
        if (!m_document->OnOpenDocument(path)) {
            ShowMessage(nullptr, kMbOk | kMbIconError, QString(), "Cannot open \"%s\".",
                        path.toUtf8().constData());
            return false;
        }
    }
    m_mainWnd = m_frame.get();
    SetMainWindow(m_mainWnd);

    // A file opened before the main window existed was only remembered; navigate to it now.
    if (!m_pendingPath.isEmpty()) SetStartPath(m_pendingPath);
    m_mainWnd->ShowMaximized();
    return true;
}

bool CVistrelApp::ReportNoFrame()
{
    ShowMessage(nullptr, kMbOk | kMbIconError, QString(), "Cannot create the main window.");
    return false;
}

bool CVistrelApp::SetStartPath(const QString& path)
{
    if (m_mainWnd) m_mainWnd->SetCurrentPath(path, true);
    m_pendingPath = path;
    return true;
}

bool CVistrelApp::OnCmdMsg(u32 id, CCmdUI* ui)
{
    return DispatchCommand<CVistrelApp>(this, kAppCommands, id, ui);
}

bool CVistrelApp::EnsureFrame()
{
    if (m_frame) return true;
    m_document = std::make_unique<CMfcDocument>(this);
    auto frame = std::make_unique<CMainFrame>();
    if (!frame->LoadFrame(m_document.get())) return false;
    m_frame = std::move(frame);
    return true;
}

bool CVistrelApp::OnFileNew()
{
    if (!EnsureFrame()) return false;
    // A new document is the same document again: every view re-reads its contents. The first
    // time this is the views' first initial update.
    m_document->SetTitle(QString());
    m_document->UpdateAllViewsInitial();
    return true;
}

void CVistrelApp::OnFileReread()
{
    // Reading everything again gives the tree the focus, as at start-up; a Reread keeps it where
    // the user had it, so that the next key (Delete, say) acts where it did before.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QString path;
    if (m_mainWnd)
        m_mainWnd->GetCurrentPath(path);
    else
        path = JoinPath(QDir::currentPath(), u"!");
    if (!OnFileNew()) return;
    // The new-document command registers the main window it made (opening a file on the
    // command line registers it only after the open completed).
    if (!m_mainWnd && m_frame) m_mainWnd = m_frame.get();
    if (m_mainWnd) m_mainWnd->SetCurrentPath(path, true);
    if (focus && focus->isVisible()) focus->setFocus(Qt::OtherFocusReason);
}

void CVistrelApp::OnAppExit()
{
    if (m_mainWnd) m_mainWnd->close();
}

void CVistrelApp::OnAppAbout()
{
    CAboutDlg about(m_mainWnd);
    about.exec();
}
