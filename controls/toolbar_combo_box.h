#pragma once
// Combo boxes that take the place of a toolbar button: CToolbarComboBox (plain) and
// CToolbarComboBoxEx (items with a 16 x 16 icon). The button's action stays with the toolbar
// (hidden), so the box keeps the button's command identifier and follows that command's enable
// state from the command route. Each item carries an integer value. User-interface thread only.

#include "framework/types.h"

#include <QComboBox>
#include <QPointer>

class QAction;
class QFont;
class QToolBar;

// Box styles: the kind is in the two low bits; the other bits are accepted and ignored.
enum : u32
{
    kComboDropDown = 0x2,     // an edit field with a list
    kComboDropDownList = 0x3, // a list only
    kComboKindMask = 0x3,
};

class CToolbarComboBox : public QComboBox
{
public:
    CToolbarComboBox() = default;

    // Places the box on toolbar in place of the button of command id (at the end when the
    // toolbar has no such button): the box is width pixels wide, its list at most listHeight
    // pixels high including the field; a font, when given, is set on the box. False when the
    // box cannot be made (no toolbar).
    virtual bool Create(u32 style, int width, int listHeight, QToolBar* toolbar, u32 id,
                        const QFont* font);

    u32 GetId() const { return m_id; }
    // The value of an item; -1 for an index that names none (as "nothing selected" reads).
    int GetItemValue(int index) const;
    bool SetItemValue(int index, int value);
    // The index of the first item whose text starts with prefix; -1 when none does.
    int FindStringPrefix(const QString& prefix) const;
    // The width of the opened list: at least the box's width.
    int GetDroppedWidth() const;
    void SetDroppedWidth(int width);

private:
    u32 m_id = 0;
    QPointer<QAction> m_button;
};

class CToolbarComboBoxEx : public CToolbarComboBox
{
public:
    CToolbarComboBoxEx() = default;

    bool Create(u32 style, int width, int listHeight, QToolBar* toolbar, u32 id,
                const QFont* font) override;

    // Appends an item: its text the string-table entry stringId, or text when that entry is
    // empty, its picture the icon resource iconId (none when it is not registered), and value.
    // Widens the opened list to the text plus a scroll bar, two edges and half the icon. False
    // when there is no text.
    bool AddComboItem(u32 iconId, int value, u32 stringId, const QString& text);
};
