/*
 * Starts the program with no standard input and waits up to timeoutMs for it to finish. On a
 * timeout it kills the process and returns the default ProgramRun, exit code -1 with no output;
 * otherwise it returns the exit code and both streams decoded as UTF-8.
 */
#include "support/run_program.h"

#include <QProcess>

ProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QString& folder, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    if (!environment.isEmpty()) process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash gives -1 instead of the exit code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
