#pragma once
// The status-bar prompts and tool-tip texts of the window's commands: string-table entries
// keyed by command identifier, the prompt and, after a line feed, the tip.

#include "framework/types.h"

#include <QString>

// Registers the entries with the string table (once).
void RegisterCommandStrings();
// The prompt of a command (the text before the line feed); empty when it has none.
QString CommandPrompt(u32 id);
// The tool-tip text of a command (the text after the line feed); empty when it has none.
QString CommandTip(u32 id);
