#pragma once
// The program's cursors: the four-way move cursor in two colourings and the magnifier are
// drawn by the program; wait and application-starting are the platform's.

#include <QCursor>

enum class AppCursor
{
    Move,      // four-way arrows, black on white
    MoveAlt,   // the same arrows, white on black
    Magnifier, // hot spot at (10, 10)
    Wait,
    AppStarting,
};

QCursor GetAppCursor(AppCursor which);
