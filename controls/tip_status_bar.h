#pragma once
// A status bar of panes addressed by identifier, with a tool tip per pane, an optional small
// icon in a pane and an update object through which pane handlers set text, tip, width and
// icon. At idle time each pane is offered first to the bar's own handlers (OnUpdatePane), then
// to the command route; a pane nobody handles keeps its state. A double click on a pane sends
// the pane's identifier as a command. The pane with identifier 0 shows the bar's message (the
// idle text when there is none). User-interface thread only.

#include "controls/cmd_ui.h"
#include "controls/command_router.h"
#include "framework/types.h"

#include <QIcon>
#include <QPointer>
#include <QStatusBar>
#include <QString>

#include <vector>

class QHBoxLayout;
class QTimer;
class CTipStatusBar;
class CStatusPane;

// Pane styles.
enum : u32
{
    kPaneNoBorders = 0x100,     // drawn without the sunken frame
    kPanePopOut = 0x200,        // raised frame (the pane's "checked" state)
    kPaneDisabled = 0x04000000, // the text is not shown
    kPaneStretch = 0x08000000,  // takes the width the other panes leave
};

// The update object of one pane: the CCmdUI state plus the pane's text, tip, width and icon.
class CTipStatusCmdUI : public CCmdUI
{
public:
    CTipStatusCmdUI(CTipStatusBar* bar, u32 id, int index);

    CTipStatusBar* GetBar() const { return m_bar; }
    int GetIndex() const { return m_index; }

    // Clears the disabled style when on, sets it otherwise.
    void Enable(bool on = true) override;
    // A check other than 0 pops the pane out.
    void SetCheck(int check = 1) override;
    // Sets the pane's text and sizes the pane to it (plus the icon's space when it shows one).
    void SetText(const QString& text) override;
    // Replaces the text of the pane's tool tip (nothing when the pane has no tool).
    virtual void SetTipText(const QString& text);
    // The pane's width in pixels, borders not included; the pane keeps its style.
    virtual void SetWidth(int width);
    // Sets the pane's icon (a null icon removes it) and sizes the pane to its text and icon.
    virtual void SetIcon(const QIcon& icon);

private:
    CTipStatusBar* m_bar;
    int m_index;
};

class CTipStatusBar : public QStatusBar, public CmdUIClient
{
public:
    // Registers with the command router in use, if any, for the idle-time pane update.
    explicit CTipStatusBar(QWidget* parent = nullptr);
    ~CTipStatusBar() override;

    // Replaces the panes: one per identifier, its text the string-table entry of its identifier
    // and its width that text's. Panes whose identifier and tip string are not 0 get a tool
    // tip with that string's text; panes whose identifier is not 0 and whose icon is not null
    // show the icon and are widened by the icon's space. tipStringIds and icons may be null.
    // False when count is negative or ids is null with a positive count.
    bool SetIndicatorsEx(const u32* ids, int count, const u32* tipStringIds = nullptr,
                         const QIcon* icons = nullptr);
    // How long the pointer rests on a pane before its tip shows, in milliseconds.
    void SetTipDelay(int ms) { m_tipDelay = ms; }
    int GetTipDelay() const { return m_tipDelay; }

    int GetCount() const { return int(m_panes.size()); }
    // The index of the first pane with identifier id, -1 when none has it.
    int CommandToIndex(u32 id) const;
    u32 GetItemId(int index) const;
    bool GetPaneInfo(int index, u32& id, u32& style, int& width) const;
    void SetPaneInfo(int index, u32 id, u32 style, int width);
    u32 GetPaneStyle(int index) const;
    void SetPaneStyle(int index, u32 style);
    QString GetPaneText(int index) const;
    bool SetPaneText(int index, const QString& text);
    QIcon GetPaneIcon(int index) const;
    bool SetPaneIcon(int index, const QIcon& icon);
    // The pane's rectangle in the bar's coordinates (borders included); empty for a bad index.
    QRect GetItemRect(int index) const;

    // The tool tip of the pane with identifier id: whether it exists, its text, its rectangle
    // (the pane's current rectangle).
    bool HasTool(u32 id) const;
    QString GetToolText(u32 id) const;
    QRect GetToolRect(u32 id) const;
    // The text of the tool under a point of the bar; a null string when there is none.
    QString ToolTextAt(QPoint point) const;

    // Text shown by the message pane when there is no message.
    void SetIdleText(const QString& text);
    // Width of text in the bar's font, as the panes measure it.
    int TextWidth(const QString& text) const;
    // The side of a pane's icon.
    int SmallIconWidth() const;
    // The width a pane grows by for its icon: the icon and a gap before the text.
    int IconSpace() const;

    // The idle-time update of every pane. A pane whose text, width, style and icon come out
    // as they were is neither laid out nor repainted.
    void UpdateCommandUI() override;
    // What a double click on pane index does: the pane's identifier goes to the command route.
    void OnPaneDoubleClicked(int index);

protected:
    // The derived bar's pane handlers: true when id has one and it handled the update.
    virtual bool OnUpdatePane(u32 id, CTipStatusCmdUI& ui);

    void paintEvent(QPaintEvent* event) override;

private:
    friend class CStatusPane;
    friend class CTipStatusCmdUI;

    CStatusPane* Pane(int index) const;
    void RemovePanes();
    void OnMessageChanged(const QString& message);
    // Pointer rests on a pane / leaves it / presses a button.
    void OnPaneHover(CStatusPane* pane);
    void OnPaneLeave(CStatusPane* pane);
    void ShowPendingTip();

    std::vector<CStatusPane*> m_panes;
    QHBoxLayout* m_paneLayout = nullptr;
    QPointer<CommandRouter> m_router;
    QTimer* m_tipTimer = nullptr;
    QPointer<CStatusPane> m_tipPane;
    QString m_idleText;
    int m_tipDelay = 500;
    bool m_updatingPanes = false;
};
