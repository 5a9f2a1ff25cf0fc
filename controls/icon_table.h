#pragma once
// The program's icon resources by numeric identifier (toolbar, border and program pictures).
// The subsystem that draws an icon registers it once; controls load it by identifier.
// User-interface thread only.

#include "framework/types.h"

#include <QIcon>

// Adds an icon; a later registration of the same identifier replaces it.
void RegisterIcon(u32 id, const QIcon& icon);
// The icon of id; a null icon when none is registered.
QIcon LoadResIcon(u32 id);
