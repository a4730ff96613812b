#pragma once
#include <QStringList>

namespace trakvis {

// Each returns the process exit code; args exclude the program and command name.
int runMergeCommand(const QStringList& args);
int runAnalyzeCommand(const QStringList& args);
int runSelectCommand(const QStringList& args);
int runPrintCommand(const QStringList& args);
int runColourCommand(const QStringList& args);

} // namespace trakvis
