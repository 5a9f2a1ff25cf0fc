#pragma once
// Runs one of the project's programs as a child process and collects what it said.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun
{
    int exitCode = -1; // -1 when the program crashed or was killed after the timeout
    QString out;
    QString err;
};

// Runs program with arguments and no standard input; an empty folder keeps the working folder,
// an empty environment the test's own.
ProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QString& folder = QString(),
                      const QProcessEnvironment& environment = QProcessEnvironment());
