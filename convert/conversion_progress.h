#pragma once
// The progress window of a conversion run: "Converting file n of m: name", shown once the run
// has lasted a moment, with a Cancel button that stops the run between entries and during a
// save. While it lives the Convert dialog takes no input (its entries are in use), though it
// still repaints; the run's own questions take the window's place while they are open, so they
// keep the keyboard and their answers count. User-interface thread only.

#include <QObject>
#include <QPointer>

#include <atomic>

class ProgressWindow;
class QWidget;

class ConversionProgress : public QObject
{
    Q_OBJECT

public:
    // How long a run lasts before the window shows.
    static constexpr int kShowAfterMs = 500;

    ConversionProgress(QWidget* owner, int entryCount);
    ~ConversionProgress() override;

    // Entry index (from 0) is being converted under name.
    void SetEntry(int index, const QString& name);
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    // Set by Cancel; a save in progress polls it.
    const std::atomic<bool>& CancelFlag() const { return m_cancelled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_owner;
    ProgressWindow* m_window;
    int m_count;
    std::atomic<bool> m_cancelled{false};
};
