#include "convert/convert_page.h"

#include "controls/dialog_units.h"
#include "convert/convert_dialog.h"

#include <QKeyEvent>

ConvertPage::ConvertPage(ConvertDialog* dialog, const DialogTemplate& dialogTemplate,
                         QWidget* parent)
    : QWidget(parent), m_dialog(dialog)
{
    const DialogUnits units(DialogFont());
    setFont(DialogFont());
    setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    DialogItems items = BuildDialogItems(this, dialogTemplate, units);
    m_items = std::move(items.byId);
    m_templateSize = items.size;
    // No caption of its own inside the rollup control: the client area keeps the template size.
    resize(m_templateSize);
}

void ConvertPage::keyPressEvent(QKeyEvent* event)
{
    // The controls leave Enter and Escape to their page; the page hands them to the dialog.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_dialog->OnPageEnter();
        event->accept();
        return;
    case Qt::Key_Escape:
        m_dialog->reject();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
