#pragma once
// The string table: the program's user-visible texts by numeric identifier. Each subsystem
// registers its entries once (the tables live next to the code that owns the texts).

#include "framework/types.h"

#include <QString>
#include <span>

struct StringResource
{
    u32 id;
    const char* text; // UTF-8
};

// Adds entries; a later registration of the same identifier replaces the text.
void RegisterStrings(std::span<const StringResource> table);
// The text of id; a null QString when the table has no such entry.
QString LoadResString(u32 id);
