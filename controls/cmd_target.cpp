/*
 * The base target knows no command, so each passes on.
 */
#include "controls/cmd_target.h"

bool CCmdTarget::OnCmdMsg(u32, CCmdUI*)
{
    return false;
}
