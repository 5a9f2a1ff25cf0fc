#pragma once
// The main toolbar: refresh, change directory, convert, cut, copy, paste, print and about. Each
// button is an action of the command router, so its command goes along the route and its
// enable state comes from the command's update rule. Title "Standard" when it floats.

#include "controls/command_ids.h"
#include "framework/types.h"

#include <QToolBar>

#include <span>

class CMainToolBar : public QToolBar
{
public:
    // The buttons in order; 0 is a separator.
    static constexpr u32 kButtons[] = {
        cmd::kReread,  cmd::kChangeDirectory,
        cmd::kConvert, 0,
        cmd::kCut,     cmd::kCopy,
        cmd::kPaste,   0,
        cmd::kPrint,   cmd::kAbout,
    };

    explicit CMainToolBar(QWidget* parent = nullptr);

    // Adds the buttons and the window title. False when there is no command router.
    bool Create();
    // The action of a button's command; null when the bar has no such button.
    QAction* GetButton(u32 id) const;
};

// Adds one action per command of buttons (0 adds a separator), with its picture, prompt and
// tip, to toolbar. False when there is no command router. Shared by both toolbars.
bool AddToolBarButtons(QToolBar& toolbar, std::span<const u32> buttons);
// The action of command id on toolbar, whether or not it still shows; null when none.
QAction* FindToolBarButton(const QToolBar& toolbar, u32 id);
