#pragma once
// The order in which the browser views list names: as a person reads them. Letters compare
// ignoring case and a run of digits by its value, so "note_2" comes before "note_10".

#include <QStringView>

// Negative, zero or positive as a sorts before, with or after b. Zero only for equal texts:
// names that read alike ("a1" and "a01", "A" and "a") are ordered by their characters.
int CompareNames(QStringView a, QStringView b);
