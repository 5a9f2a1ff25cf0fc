#pragma once
// Dialog templates: a dialog's controls as a table with rectangles in dialog units, built into
// Qt widgets with the dialog font. Controls are created in table order, which is also the
// keyboard order.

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

// The template's client size in pixels.
QSize DialogPixelSize(const DialogTemplate& dialog, const DialogUnits& units);
// Creates the template's controls on parent; returns them by id.
QHash<int, QWidget*> BuildDialogItems(QWidget* parent, const DialogTemplate& dialog,
                                      const DialogUnits& units);

// Adds an entry to a drop-down list, at its sorted place when the list is sorted; returns its
// index.
int AddListEntry(QComboBox* list, const QString& text, const QVariant& data);
