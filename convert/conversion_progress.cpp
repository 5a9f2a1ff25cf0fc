#include "convert/conversion_progress.h"

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>

ConversionProgress::ConversionProgress(QWidget* owner, int entryCount)
    : m_owner(owner), m_dialog(new QProgressDialog(owner)), m_count(entryCount)
{
    m_dialog->setObjectName(QStringLiteral("ConversionProgress"));
    m_dialog->setWindowTitle(owner ? owner->windowTitle() : QString());
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setRange(0, std::max(1, entryCount));
    m_dialog->setMinimumDuration(kShowAfterMs);
    m_dialog->setValue(0); // starts the clock that shows the window after a moment
    // The Cancel button, closing the window and Escape all stop the run.
    connect(m_dialog, &QProgressDialog::canceled, this, &ConversionProgress::Cancel);
    connect(m_dialog, &QDialog::rejected, this, &ConversionProgress::Cancel);
    qApp->installEventFilter(this);
}

ConversionProgress::~ConversionProgress()
{
    qApp->removeEventFilter(this);
    delete m_dialog;
}

void ConversionProgress::SetEntry(int index, const QString& name)
{
    m_dialog->setLabelText(
        tr("Converting file %1 of %2: %3").arg(index + 1).arg(m_count).arg(name));
    m_dialog->setValue(index);
}

void ConversionProgress::Cancel()
{
    if (m_cancelled.exchange(true)) return;
    m_dialog->setLabelText(tr("Cancelling..."));
    m_dialog->setCancelButtonText(QString()); // nothing more to press
}

bool ConversionProgress::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && m_owner && widget->window() == m_owner.data();
}
