#pragma once
// The base of the Convert dialog's pages: a child dialog built from its template inside the
// rollup control, whose window title is its title there. Enter and Escape inside a page act on
// the dialog (OK and Cancel).

#include "convert/dialog_template.h"

#include <QHash>
#include <QWidget>

class ConvertDialog;

class ConvertPage : public QWidget
{
    Q_OBJECT

public:
    ConvertPage(ConvertDialog* dialog, const DialogTemplate& dialogTemplate, QWidget* parent);

    // The page's initialisation, run right after it was created.
    virtual void OnInitDialog() = 0;

    ConvertDialog* GetDialog() const { return m_dialog; }
    QWidget* GetItem(int id) const { return m_items.value(id); }
    template <class T> T* GetItemAs(int id) const { return qobject_cast<T*>(GetItem(id)); }
    // The size the template gives the page, in pixels; the rollup control may make it wider.
    QSize GetTemplateSize() const { return m_templateSize; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ConvertDialog* m_dialog;
    QHash<int, QWidget*> m_items;
    QSize m_templateSize;
};
