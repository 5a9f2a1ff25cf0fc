#pragma once
// The state of one command as its update rule sets it: enabled, checked (or radio) and text.
// The command router hands one to the update rule of the first target that knows the command;
// a command that no target knows stays disabled.

#include "framework/types.h"

#include <QString>

class CCmdUI
{
public:
    explicit CCmdUI(u32 id) : m_id(id) {}
    virtual ~CCmdUI() = default;

    u32 GetId() const { return m_id; }

    virtual void Enable(bool on = true) { m_enabled = on; }
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int check = 1) { m_check = check; }
    virtual void SetRadio(bool on = true)
    {
        m_check = on ? 1 : 0;
        m_radio = true;
    }
    virtual void SetText(const QString& text)
    {
        m_text = text;
        m_hasText = true;
    }

    bool IsEnabled() const { return m_enabled; }
    int GetCheck() const { return m_check; }
    bool IsRadio() const { return m_radio; }
    bool HasText() const { return m_hasText; }
    const QString& GetText() const { return m_text; }
    // Whether a target claimed the command (set by the router).
    bool IsHandled() const { return m_handled; }
    void SetHandled(bool handled) { m_handled = handled; }

private:
    u32 m_id;
    bool m_enabled = false;
    int m_check = 0;
    bool m_radio = false;
    bool m_hasText = false;
    bool m_handled = false;
    QString m_text;
};
