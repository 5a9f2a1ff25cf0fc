#pragma once
// Something that can take commands: a view, the frame or the application. Each target gives
// its commands as one table of (identifier, handler, update rule); DispatchCommand walks it.

#include "controls/cmd_ui.h"
#include "framework/types.h"

#include <span>

class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;
    // With ui null: carries out the command and returns true when this target handles it.
    // With ui set: runs the command's update rule into ui and returns true when this target
    // knows the command. False passes the command on along the route.
    virtual bool OnCmdMsg(u32 id, CCmdUI* ui);
};

// One row of a target's command table. A null handler with an update rule is an update-only
// entry (the command is carried out elsewhere on the route); a handler without an update rule
// is always enabled.
template <class T> struct CommandEntry
{
    u32 id;
    void (T::*handler)();
    void (T::*update)(CCmdUI&);
};

template <class T>
bool DispatchCommand(T* target, std::span<const CommandEntry<T>> table, u32 id, CCmdUI* ui)
{
    for (const CommandEntry<T>& entry : table) {
        if (entry.id != id) continue;
        if (ui) {
            if (entry.update) {
                ui->Enable(true);
                (target->*entry.update)(*ui);
            } else {
                ui->Enable(entry.handler != nullptr);
            }
            return true;
        }
        if (!entry.handler) continue;
        (target->*entry.handler)();
        return true;
    }
    return false;
}
