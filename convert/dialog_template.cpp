#include "convert/dialog_template.h"

#include "controls/dialog_units.h"
#include "controls/window_id.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr char kSortedProperty[] = "vistrelSortedList";

// A two-line check box: its text breaks at the space nearest the middle.
QString TwoLines(const QString& text)
{
    const qsizetype middle = text.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u' ' && (best < 0 || qAbs(i - middle) < qAbs(best - middle))) best = i;
    }
    if (best < 0) return text;
    QString wrapped = text;
    wrapped[best] = u'\n';
    return wrapped;
}

QWidget* CreateItem(QWidget* parent, const DialogItem& item)
{
    const QString text = QString::fromUtf8(item.text ? item.text : "");
    switch (item.kind) {
    case DialogItemKind::DefPushButton:
    case DialogItemKind::PushButton: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        button->setDefault(item.kind == DialogItemKind::DefPushButton);
        return button;
    }
    case DialogItemKind::GroupBox:
        return new QGroupBox(text, parent);
    case DialogItemKind::Label:
        return new QLabel(text, parent);
    case DialogItemKind::DropDownList:
    case DialogItemKind::SortedDropDownList: {
        auto* list = new QComboBox(parent);
        list->setProperty(kSortedProperty, item.kind == DialogItemKind::SortedDropDownList);
        return list;
    }
    case DialogItemKind::Edit:
        return new QLineEdit(text, parent);
    case DialogItemKind::CheckBox:
        return new QCheckBox((item.flags & kItemMultiline) ? TwoLines(text) : text, parent);
    }
    return nullptr;
}
} // namespace

QSize DialogPixelSize(const DialogTemplate& dialog, const DialogUnits& units)
{
    return QSize(units.ToPixelsX(dialog.width), units.ToPixelsY(dialog.height));
}

QHash<int, QWidget*> BuildDialogItems(QWidget* parent, const DialogTemplate& dialog,
                                      const DialogUnits& units)
{
    QHash<int, QWidget*> byId;
    QList<QPair<QLabel*, int>> buddies;
    for (const DialogItem& item : dialog.items) {
        QWidget* widget = CreateItem(parent, item);
        if (!widget) continue;
        QRect rect = units.ToPixels(item.x, item.y, item.width, item.height);
        // A drop-down list's template height is that of its open list; closed it is one line.
        if (auto* list = qobject_cast<QComboBox*>(widget))
            rect.setHeight(list->sizeHint().height());
        widget->setGeometry(rect);
        widget->setEnabled(!(item.flags & kItemDisabled));
        widget->setVisible(!(item.flags & kItemHidden));
        if (item.id >= 0) {
            SetWindowId(widget, u32(item.id));
            byId.insert(item.id, widget);
        }
        if (item.buddy >= 0) buddies.append({qobject_cast<QLabel*>(widget), item.buddy});
    }
    for (const auto& [label, buddy] : buddies)
        if (label) label->setBuddy(byId.value(buddy));
    return byId;
}

int AddListEntry(QComboBox* list, const QString& text, const QVariant& data)
{
    int at = list->count();
    if (list->property(kSortedProperty).toBool()) {
        at = 0;
        while (at < list->count() && list->itemText(at).compare(text, Qt::CaseInsensitive) <= 0)
            ++at;
    }
    list->insertItem(at, text, data);
    return at;
}
