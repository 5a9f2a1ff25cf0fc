#pragma once
// One source image of a conversion and the name it is written under.

#include <QString>

class Image;

struct ConversionEntry
{
    QString sourceName;     // as it stands in the Sources box: a name inside the source folder
    QString targetName;     // empty: sourceName is used
    Image* image = nullptr; // the loaded source, owned (released by the dialog)

    const QString& OutputName() const { return targetName.isEmpty() ? sourceName : targetName; }
};
