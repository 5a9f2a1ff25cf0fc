#pragma once
// Routes each command to the active view, then the frame, then the application, and evaluates
// the update rules of every registered command client when the event loop is about to wait.
// One router per application, owned by it; user-interface thread only.

#include "controls/cmd_target.h"

#include <QObject>
#include <QPointer>
#include <vector>

class QAction;

// Anything that shows command states (menus, toolbars, status bar panes): asked at idle time.
class CmdUIClient
{
public:
    virtual ~CmdUIClient() = default;
    virtual void UpdateCommandUI() = 0;
};

class CommandRouter : public QObject
{
    Q_OBJECT
public:
    CommandRouter();
    ~CommandRouter() override;

    // The router in use (null when none exists).
    static CommandRouter* Instance();

    void SetApplicationTarget(CCmdTarget* target) { m_application = target; }
    void SetFrameTarget(CCmdTarget* target) { m_frame = target; }
    void SetActiveView(CCmdTarget* view) { m_activeView = view; }
    CCmdTarget* GetActiveView() const { return m_activeView; }

    // Carries out a command through the route; false when no target handles it.
    bool Execute(u32 id);
    // Evaluates a command's update rule through the route; a command no target knows is
    // disabled (and ui.IsHandled() is false).
    void Update(CCmdUI& ui);
    // Convenience: the state of one command.
    bool IsEnabled(u32 id);
    int GetCheck(u32 id);

    // A checkable action that sends id when triggered and takes its state at idle time.
    // The action is owned by parent; the router forgets it when it is destroyed.
    QAction* CreateAction(u32 id, const QString& text, QObject* parent);
    void RegisterClient(CmdUIClient* client);
    void UnregisterClient(CmdUIClient* client);

    // Runs every update rule now (also run when the event loop is about to wait).
    void UpdateAll();

private:
    void OnAboutToBlock();
    void UpdateAction(QAction* action);

    CCmdTarget* m_application = nullptr;
    CCmdTarget* m_frame = nullptr;
    CCmdTarget* m_activeView = nullptr;
    std::vector<QPointer<QAction>> m_actions;
    std::vector<CmdUIClient*> m_clients;
    bool m_updating = false;
};

// The command identifier stored in an action made by CreateAction (0 for any other).
u32 CommandIdOf(const QAction* action);
