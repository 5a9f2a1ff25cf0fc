#pragma once
// The main window's menu (resource 128) and its accelerator table (128), as tables of command
// identifiers. Menu items send their commands through the command router and take their states
// from the commands' update rules; a menu item shows its command's prompt in the status bar
// while the pointer rests on it. User-interface thread only.

#include "framework/types.h"

#include <span>

class QMenuBar;
class QWidget;

// One entry of a menu table: a command (id and caption, an accelerator after a tab), a separator
// (no text) or a submenu (id 0 and its entries).
struct MenuItem
{
    u32 id;
    const char* text;
    std::span<const MenuItem> submenu = {};
    // For a submenu: its commands are one radio group (one of them is always chosen).
    bool radio = false;
};

// One row of the accelerator table: the keys (a QKeySequence list, "; "-separated) of a command.
struct Accelerator
{
    const char* keys;
    u32 id;
};

// The main menu, top to bottom.
std::span<const MenuItem> MainMenuTable();
std::span<const Accelerator> AcceleratorTable();

// Fills bar from the main menu table; the actions are children of bar. False when there is no
// command router.
bool BuildMainMenu(QMenuBar& bar);
// Gives window one action per accelerator row, carrying the row's keys. False when there is no
// command router.
bool AddAccelerators(QWidget& window);
