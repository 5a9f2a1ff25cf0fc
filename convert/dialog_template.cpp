#include "convert/dialog_template.h"

#include "controls/dialog_units.h"
#include "controls/window_id.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <vector>

namespace {
constexpr char kSortedProperty[] = "vistrelSortedList";
constexpr int kLabelGapUnits = 2;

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

// The template's horizontal edges in dialog units and where each lands in pixels. The pixels
// start as the units give them; Require widens a span at its right end, moving every edge from
// there on by as much, so the edges never change their order.
class ColumnEdges
{
public:
    ColumnEdges(std::vector<int> edges, const DialogUnits& units) : m_units(std::move(edges))
    {
        std::sort(m_units.begin(), m_units.end());
        m_units.erase(std::unique(m_units.begin(), m_units.end()), m_units.end());
        for (int unit : m_units)
            m_pixels.push_back(units.ToPixelsX(unit));
    }

    size_t IndexOf(int unit) const
    {
        return size_t(std::lower_bound(m_units.begin(), m_units.end(), unit) - m_units.begin());
    }
    int PixelAt(int unit) const { return m_pixels[IndexOf(unit)]; }

    void Require(int fromUnit, int toUnit, int pixels)
    {
        const size_t to = IndexOf(toUnit);
        const int missing = pixels - (m_pixels[to] - m_pixels[IndexOf(fromUnit)]);
        if (missing <= 0) return;
        for (size_t i = to; i < m_pixels.size(); ++i)
            m_pixels[i] += missing;
    }

private:
    std::vector<int> m_units;
    std::vector<int> m_pixels;
};

struct Placed
{
    const DialogItem* item;
    QWidget* widget;
};

// Where the text of a control may end, in dialog units: at its right edge, or earlier where
// another control of its row starts inside it (a label's rectangle may reach under the box it
// names, and the box would hide the end of the text).
int TextLimit(const Placed& placed, const std::vector<Placed>& all)
{
    const DialogItem& item = *placed.item;
    const QRect row = placed.widget->geometry();
    int limit = item.x + item.width;
    for (const Placed& other : all) {
        if (other.widget == placed.widget || (other.item->flags & kItemHidden)) continue;
        const QRect rect = other.widget->geometry();
        const bool sameRow = rect.top() <= row.bottom() && row.top() <= rect.bottom();
        if (sameRow && other.item->x > item.x && other.item->x < limit) limit = other.item->x;
    }
    return limit;
}

// Places the controls for their texts; returns the dialog's client size.
QSize PlaceItems(const std::vector<Placed>& placed, const DialogTemplate& dialog,
                 const DialogUnits& units)
{
    std::vector<int> edges = {0, dialog.width};
    for (const Placed& p : placed) {
        edges.push_back(p.item->x);
        edges.push_back(p.item->x + p.item->width);
    }
    ColumnEdges columns(std::move(edges), units);

    struct Need
    {
        int from, to, pixels;
    };
    // A label keeps a little room before the control it names.
    const int labelGap = units.ToPixelsX(kLabelGapUnits);
    std::vector<Need> needs;
    for (const Placed& p : placed) {
        if (p.item->flags & kItemHidden) continue;
        int pixels = TextSizeNeeded(p.widget).width();
        if (pixels > 0 && p.item->kind == DialogItemKind::Label) pixels += labelGap;
        if (pixels > 0) needs.push_back({p.item->x, TextLimit(p, placed), pixels});
    }
    // Spans that end further left are met first: widening a later span never narrows them.
    std::stable_sort(needs.begin(), needs.end(),
                     [](const Need& a, const Need& b) { return a.to < b.to; });
    for (const Need& need : needs)
        columns.Require(need.from, need.to, need.pixels);

    QSize size(columns.PixelAt(dialog.width), units.ToPixelsY(dialog.height));
    for (const Placed& p : placed) {
        QRect rect = p.widget->geometry();
        const int missing = TextSizeNeeded(p.widget).height() - rect.height();
        if (missing > 0) {
            rect.adjust(0, -(missing / 2), 0, missing - missing / 2);
            if (rect.top() < 0) rect.moveTop(0);
        }
        const int left = columns.PixelAt(p.item->x);
        rect.setLeft(left);
        rect.setRight(columns.PixelAt(p.item->x + p.item->width) - 1);
        p.widget->setGeometry(rect);
        size.setHeight(std::max(size.height(), rect.bottom() + 1));
    }
    return size;
}
} // namespace

QSize TextSizeNeeded(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->text().isEmpty()) return QSize();
        // Without a buddy a label shows its "&" as it is.
        const int flags = label->buddy() ? Qt::TextShowMnemonic : 0;
        const QSize frame = label->size() - label->contentsRect().size() +
                            QSize(2 * label->margin(), 2 * label->margin());
        return label->fontMetrics().size(flags, label->text()) + frame;
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(control))
        return box->text().isEmpty() ? QSize() : box->sizeHint();
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        if (button->text().isEmpty()) return QSize();
        // The style's frame and margins around an empty text: a button's size hint would add
        // the least width some styles give every button with a text.
        QStyleOptionButton option;
        option.initFrom(button);
        if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button);
    }
    return QSize();
}

DialogItems BuildDialogItems(QWidget* parent, const DialogTemplate& dialog,
                             const DialogUnits& units)
{
    DialogItems built;
    std::vector<Placed> placed;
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
            built.byId.insert(item.id, widget);
        }
        if (item.buddy >= 0) buddies.append({qobject_cast<QLabel*>(widget), item.buddy});
        placed.push_back({&item, widget});
    }
    for (const auto& [label, buddy] : buddies)
        if (label) label->setBuddy(built.byId.value(buddy));
    built.size = PlaceItems(placed, dialog, units);
    return built;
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
