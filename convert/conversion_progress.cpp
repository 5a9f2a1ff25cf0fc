/*
 * Shows a progress window for a conversion run and, while it exists, blocks mouse and keyboard
 * input to the owner's window through an application-wide event filter. The run reports each entry
 * through SetEntry. Cancel, reached from the dialog's cancel and reject signals, sets the flag
 * once and changes the dialog's text.
 */
#include "convert/conversion_progress.h"

#include "controls/progress_window.h"

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>

ConversionProgress::ConversionProgress(QWidget* owner, int entryCount)
    : m_owner(owner), m_window(new ProgressWindow(owner, entryCount, kShowAfterMs)),
      m_count(entryCount)
{
    QProgressDialog& dialog = m_window->Dialog();
    dialog.setObjectName(QStringLiteral("ConversionProgress"));
    dialog.setWindowTitle(owner ? owner->windowTitle() : QString());
    // The Cancel button, closing the window and Escape all stop the run.
    connect(&dialog, &QProgressDialog::canceled, this, &ConversionProgress::Cancel);
    connect(&dialog, &QDialog::rejected, this, &ConversionProgress::Cancel);
    // Installed on the whole application so that input to any widget of the owner's window is
    // seen; the destructor removes it before deleting the window.
    qApp->installEventFilter(this);
}

ConversionProgress::~ConversionProgress()
{
    qApp->removeEventFilter(this);
    delete m_window;
}

void ConversionProgress::SetEntry(int index, const QString& name)
{
    m_window->Dialog().setLabelText(
        tr("Converting file %1 of %2: %3").arg(index + 1).arg(m_count).arg(name));
    m_window->SetValue(index);
}

void ConversionProgress::Cancel()
{
    // The exchange makes a second call, from the other signal or a repeated press, return without
    // touching the dialog.
    if (m_cancelled.exchange(true)) return;
    m_window->Dialog().setLabelText(tr("Cancelling..."));
    m_window->Dialog().setCancelButtonText(QString()); // nothing more to press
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
    // Input is swallowed only for widgets whose top-level window is the owner; widgets in other
    // windows still get it, and nothing is blocked once the owner is gone.
    return widget && m_owner && widget->window() == m_owner.data();
}
