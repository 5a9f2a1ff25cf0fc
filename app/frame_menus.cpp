/*
 * Builds the main window's menu bar and keyboard shortcuts from constant tables of command ids.
 * BuildMainMenu walks the top-level table, and AddMenuItems recurses into submenus: a null text
 * becomes a separator, and a command becomes an action made by the command router, with the
 * command's prompt as its status tip. AddAccelerators gives the window one more action per
 * accelerator row, so the key text after a tab in a menu caption is only shown. Both builders need
 * CommandRouter::Instance() and return false before touching any widget when it is absent.
 */
#include "app/frame_menus.h"

#include "app/command_strings.h"
#include "controls/command_ids.h"
#include "controls/command_router.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {
constexpr MenuItem kFileMenu[] = {
    {cmd::kReread, "&Reread\tCtrl+R"},
    {cmd::kChangeDirectory, "&Change directory...\tCtrl+D"},
    {0, nullptr},
    {cmd::kExit, "E&xit\tAlt+X"},
};
constexpr MenuItem kEditMenu[] = {
    {cmd::kUndo, "&Undo\tCtrl+Z"},   {0, nullptr},
    {cmd::kCut, "Cu&t\tCtrl+X"},     {cmd::kCopy, "&Copy\tCtrl+C"},
    {cmd::kPaste, "&Paste\tCtrl+V"},
};
// Used in kImageMenu as a radio submenu, so its six actions share one QActionGroup.
constexpr MenuItem kChannelMenu[] = {
    {cmd::kChannelRgba, "RGB&A\tCtrl+1"}, {cmd::kChannelRgb, "RG&B, alpha ignored\tCtrl+2"},
    {cmd::kChannelRed, "&Red\tCtrl+3"},   {cmd::kChannelGreen, "&Green\tCtrl+4"},
    {cmd::kChannelBlue, "B&lue\tCtrl+5"}, {cmd::kChannelAlpha, "Al&pha\tCtrl+6"},
};
constexpr MenuItem kImageMenu[] = {
    {cmd::kRotateLeft, "Rotate &left"},
    {cmd::kRotateRight, "Rotate &right"},
    {cmd::kRotate, "&Rotate..."},
    {0, nullptr},
    {cmd::kFlipHorizontally, "Flip &horizontally"},
    {cmd::kFlipVertically, "Flip &vertically"},
    {0, nullptr},
    {cmd::kConvert, "Convert image...\tCtrl+F"},
    {0, nullptr},
    {0, "C&hannels", kChannelMenu, true},
    {0, nullptr},
    {cmd::kNextLevel, "&Next level\tAlt+PgDown"},
    {cmd::kPrevLevel, "Pre&vious level\tAlt+PgUp"},
    {cmd::kNextFrame, "Next &face or page\tAlt+Shift+PgDown"},
    {cmd::kPrevFrame, "Previous f&ace or page\tAlt+Shift+PgUp"},
};
// Its entry in kViewMenu leaves radio false, so these two items get no group.
constexpr MenuItem kArrangementMenu[] = {
    {cmd::kArrangeVertical, "Vertical"},
    {cmd::kArrangeHorizontal, "Horizontal"},
};
constexpr MenuItem kViewMenu[] = {
    {cmd::kViewToolbar, "&Toolbar"},
    {cmd::kViewStatusBar, "&Status Bar"},
    {0, nullptr},
    {cmd::kFolderTree, "Folder tree"},
    {cmd::kPreview, "Preview"},
    {cmd::kFileList, "File list"},
    {0, nullptr},
    {0, "Views arrangement", kArrangementMenu},
    {0, nullptr},
    {cmd::kSmoothScaling, "Smooth scaling"},
};
constexpr MenuItem kHelpMenu[] = {
    {cmd::kAbout, "&About Vistrel..."},
};
constexpr MenuItem kMainMenu[] = {
    {0, "&File", kFileMenu}, {0, "&Edit", kEditMenu}, {0, "&Image", kImageMenu},
    {0, "&View", kViewMenu}, {0, "&Help", kHelpMenu},
};

// A "; "-separated row yields several shortcuts; "Ctrl+C; Ctrl+Ins" gives kCopy two. kFileSave,
// kNextPane and kPrevPane appear only here, so keys are their only way in from these tables.
constexpr Accelerator kAccelerators[] = {
    {"Alt+X", cmd::kExit},
    {"Ctrl+C; Ctrl+Ins", cmd::kCopy},
    {"Ctrl+X; Shift+Del", cmd::kCut},
    {"Ctrl+V; Shift+Ins", cmd::kPaste},
    {"Ctrl+Z; Alt+Backspace", cmd::kUndo},
    {"Ctrl+F", cmd::kConvert},
    {"Ctrl+R; F5", cmd::kReread},
    {"Ctrl+D", cmd::kChangeDirectory},
    {"Ctrl+S", cmd::kFileSave},
    {"F6", cmd::kNextPane},
    {"Shift+F6", cmd::kPrevPane},
    {"Ctrl+1", cmd::kChannelRgba},
    {"Ctrl+2", cmd::kChannelRgb},
    {"Ctrl+3", cmd::kChannelRed},
    {"Ctrl+4", cmd::kChannelGreen},
    {"Ctrl+5", cmd::kChannelBlue},
    {"Ctrl+6", cmd::kChannelAlpha},
    {"Alt+PgDown", cmd::kNextLevel},
    {"Alt+PgUp", cmd::kPrevLevel},
    {"Alt+Shift+PgDown", cmd::kNextFrame},
    {"Alt+Shift+PgUp", cmd::kPrevFrame},
};

// The text check comes first, so an entry with null text is a separator even if it lists a
// submenu. group reaches only the direct items of one radio submenu, because each recursive call
// passes its own group or nullptr.
void AddMenuItems(QMenu& menu, std::span<const MenuItem> items, CommandRouter& router,
                  QActionGroup* group = nullptr)
{
    for (const MenuItem& item : items) {
        if (!item.text) {
            menu.addSeparator();
        } else if (!item.submenu.empty()) {
            // addMenu parents the submenu to menu, and the group is parented to the submenu, so
            // both go when the menu goes.
            QMenu& submenu = *menu.addMenu(QString::fromUtf8(item.text));
            // The group only gives the items their radio marks; the update rules check them.
            QActionGroup* radio = item.radio ? new QActionGroup(&submenu) : nullptr;
            AddMenuItems(submenu, item.submenu, router, radio);
        } else {
            // The text after the tab is only shown: the accelerator table carries the keys.
            QAction* action = router.CreateAction(item.id, QString::fromUtf8(item.text), &menu);
            action->setStatusTip(CommandPrompt(item.id));
            if (group) group->addAction(action);
            menu.addAction(action);
        }
    }
}
} // namespace

std::span<const MenuItem> MainMenuTable()
{
    return kMainMenu;
}

std::span<const Accelerator> AcceleratorTable()
{
    return kAccelerators;
}

bool BuildMainMenu(QMenuBar& bar)
{
    CommandRouter* router = CommandRouter::Instance();
    if (!router) return false;
    // Every top-level entry is a submenu; only its text and items are read, not its id.
    for (const MenuItem& top : kMainMenu)
        AddMenuItems(*bar.addMenu(QString::fromUtf8(top.text)), top.submenu, *router);
    return true;
}

bool AddAccelerators(QWidget& window)
{
    CommandRouter* router = CommandRouter::Instance();
    if (!router) return false;
    for (const Accelerator& row : kAccelerators) {
        // Empty text because these actions are never shown in a menu; window owns them.
        QAction* action = router->CreateAction(row.id, QString(), &window);
        action->setShortcuts(QKeySequence::listFromString(QString::fromUtf8(row.keys)));
        // WindowShortcut lets the keys fire whenever the window is active, with no menu open.
        action->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action);
    }
    return true;
}
