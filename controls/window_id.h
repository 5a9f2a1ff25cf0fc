#pragma once
// Child-window identifiers: the numbers of command_ids.h (wid::) that the frame and the splitters
// use to find a child window, stored as a property of the widget. 0 means no identifier.

#include "framework/types.h"

#include <QVariant>
#include <QWidget>

inline constexpr char kWindowIdProperty[] = "vistrelWindowId";

inline void SetWindowId(QWidget* window, u32 id)
{
    if (window) window->setProperty(kWindowIdProperty, QVariant::fromValue(id));
}

inline u32 GetWindowId(const QWidget* window)
{
    return window ? window->property(kWindowIdProperty).value<u32>() : 0;
}
