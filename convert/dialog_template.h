#pragma once
// Dialog templates: a dialog's controls as a table with rectangles in dialog units, built into
// Qt widgets with the dialog font. Controls are created in table order, which is also the
// keyboard order. A template's rectangles were made for a font whose words are narrower than
// many desktop fonts' at the same average character width; where a control's text needs more
// room than its rectangle gives, the template widens there, so every text shows whole.

#include "framework/types.h"

#include <QHash>
#include <QSize>
#include <QVariant>

#include <span>

class DialogUnits;
class QComboBox;
class QWidget;

enum class DialogItemKind
{
    DefPushButton,
    PushButton,
    GroupBox,
    Label,
    DropDownList,       // a list that drops down, in insertion order
    SortedDropDownList, // the same, kept sorted by text
    Edit,               // scrolls horizontally
    CheckBox,           // toggles itself
};

// Item flags.
enum : u32
{
    kItemDisabled = 0x1,
    kItemHidden = 0x2,
    kItemMultiline = 0x4, // a check box whose text wraps onto two lines
};

struct DialogItem
{
    int id; // -1 for labels nobody addresses
    DialogItemKind kind;
    const char* text;
    int x, y, width, height; // dialog units; a drop-down list's height is its open list's
    u32 flags = 0;
    int buddy = -1; // a label's mnemonic moves the focus to this control
};

struct DialogTemplate
{
    u32 id;
    const char* caption;
    int width, height; // dialog units
    std::span<const DialogItem> items;
};

struct DialogItems
{
    QHash<int, QWidget*> byId; // the controls that have an id
    QSize size;                // the client size in pixels, widened as the controls were
};

// Creates the template's controls on parent and places them. Horizontally the template's
// column edges keep their order: a control whose text needs more room grows at its right end
// and everything from there on moves right by as much, so what lines up in the template still
// lines up. Vertically a control too low for its text grows about its middle.
DialogItems BuildDialogItems(QWidget* parent, const DialogTemplate& dialog,
                             const DialogUnits& units);
// The size a control needs to show its whole text in its own font and style, in pixels; empty
// for a control that shows no text of its template (edit boxes, lists).
QSize TextSizeNeeded(const QWidget* control);

// Adds an entry to a drop-down list, at its sorted place when the list is sorted; returns its
// index.
int AddListEntry(QComboBox* list, const QString& text, const QVariant& data);
