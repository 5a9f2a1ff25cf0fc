/*
 * Keeps the one router in a file-level pointer and hooks the thread's event dispatcher so that
 * UpdateAll runs whenever the loop is about to block. Execute and Update try the active view, the
 * frame and the application in that order, and the first target that answers true ends the walk.
 * Actions made by CreateAction carry their command id in a dynamic property, which UpdateAction
 * reads back to pull enabled, check and text state out of Update.
 */
#include "controls/command_router.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {
CommandRouter* g_router = nullptr;
const char* const kCommandProperty = "vistrelCommand";
} // namespace

CommandRouter::CommandRouter()
{
    g_router = this;
    if (QAbstractEventDispatcher* dispatcher =
            QAbstractEventDispatcher::instance(QThread::currentThread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &CommandRouter::OnAboutToBlock);
}

CommandRouter::~CommandRouter()
{
    // Clears the global only if it still points here, so destroying an older router does not drop
    // a newer one.
    if (g_router == this) g_router = nullptr;
}

CommandRouter* CommandRouter::Instance()
{
    return g_router;
}

bool CommandRouter::Execute(u32 id)
{
    for (CCmdTarget* target : {m_activeView, m_frame, m_application}) {
        if (target && target->OnCmdMsg(id, nullptr)) return true;
    }
    return false;
}

void CommandRouter::Update(CCmdUI& ui)
{
    for (CCmdTarget* target : {m_activeView, m_frame, m_application}) {
        if (target && target->OnCmdMsg(ui.GetId(), &ui)) {
            ui.SetHandled(true);
            return;
        }
    }
    // Disables explicitly, since the caller's ui may already have been enabled before the walk.
    ui.Enable(false);
    ui.SetHandled(false);
}

bool CommandRouter::IsEnabled(u32 id)
{
    CCmdUI ui(id);
    Update(ui);
    return ui.IsEnabled();
}

int CommandRouter::GetCheck(u32 id)
{
    CCmdUI ui(id);
    Update(ui);
    return ui.GetCheck();
}

QAction* CommandRouter::CreateAction(u32 id, const QString& text, QObject* parent)
{
    auto* action = new QAction(text, parent);
    action->setProperty(kCommandProperty, id);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    m_actions.emplace_back(action);
    return action;
}

void CommandRouter::RegisterClient(CmdUIClient* client)
{
    if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
}

void CommandRouter::UnregisterClient(CmdUIClient* client)
{
    std::erase(m_clients, client);
}

void CommandRouter::UpdateAction(QAction* action)
{
    CCmdUI ui(CommandIdOf(action));
    Update(ui);
    if (action->isEnabled() != ui.IsEnabled()) action->setEnabled(ui.IsEnabled());
    // A radio item shows its mark from the start, checked or not, like its group's others.
    const bool checkable = ui.GetCheck() != 0 || ui.IsRadio() || action->isCheckable();
    if (action->isCheckable() != checkable) action->setCheckable(checkable);
    if (checkable && action->isChecked() != (ui.GetCheck() != 0))
        action->setChecked(ui.GetCheck() != 0);
    if (ui.HasText() && action->text() != ui.GetText()) action->setText(ui.GetText());
}

void CommandRouter::UpdateAll()
{
    // Stops reentry when an update rule or client spins the event loop and aboutToBlock fires
    // again mid-pass.
    if (m_updating) return;
    m_updating = true;
    std::erase_if(m_actions, [](const QPointer<QAction>& a) { return a.isNull(); });
    // Walks copies, so actions or clients added or removed by an update do not disturb the loop;
    // the QPointer test skips actions destroyed meanwhile.
    for (const QPointer<QAction>& action : std::vector<QPointer<QAction>>(m_actions)) {
        if (action) UpdateAction(action);
    }
    for (CmdUIClient* client : std::vector<CmdUIClient*>(m_clients))
        client->UpdateCommandUI();
    m_updating = false;
}

void CommandRouter::OnAboutToBlock()
{
    UpdateAll();
}

u32 CommandIdOf(const QAction* action)
{
    return action ? action->property(kCommandProperty).toUInt() : 0;
}
