/*
 * Builds toolbars from lists of command ids through the command router. Each nonzero id becomes an
 * action that the router creates, carrying its icon, tip, prompt and enable state, and each zero
 * becomes a separator. Lookup scans the bar's direct child actions for a command id. CMainToolBar
 * registers its title string, fills itself from kButtons and then sets its title.
 */
#include "app/main_tool_bar.h"

#include "app/app_icons.h"
#include "app/command_strings.h"
#include "controls/command_router.h"
#include "controls/string_table.h"

#include <QAction>

namespace {
constexpr u32 kTitleString = 130;
constexpr StringResource kStrings[] = {{kTitleString, "Standard"}};
} // namespace

bool AddToolBarButtons(QToolBar& toolbar, std::span<const u32> buttons)
{
    CommandRouter* router = CommandRouter::Instance();
    if (!router) return false;
    for (u32 id : buttons) {
        if (id == 0) {
            toolbar.addSeparator();
            continue;
        }
        // The tip is the action's text: a button without a tip shows none.
        QAction* action = router->CreateAction(id, CommandTip(id), &toolbar);
        action->setIcon(ToolbarButtonIcon(id));
        action->setStatusTip(CommandPrompt(id));
        // The enable state is read from the router once, when the action is created.
        action->setEnabled(router->IsEnabled(id));
        toolbar.addAction(action);
    }
    return true;
}

QAction* FindToolBarButton(const QToolBar& toolbar, u32 id)
{
    // Buttons replaced by a box leave the bar's action list but stay its children.
    for (QAction* action : toolbar.findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (CommandIdOf(action) == id) return action;
    // No child action carries id, including when id is 0, which only ever makes separators.
    return nullptr;
}

CMainToolBar::CMainToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("MainToolBar"));
}

bool CMainToolBar::Create()
{
    // Registered first, because LoadResString below reads the title from the string table.
    RegisterStrings(kStrings);
    setIconSize(QSize(16, 15));
    // Fails only when there is no router; the title is then left unset.
    if (!AddToolBarButtons(*this, kButtons)) return false;
    setWindowTitle(LoadResString(kTitleString));
    return true;
}

QAction* CMainToolBar::GetButton(u32 id) const
{
    return FindToolBarButton(*this, id);
}
