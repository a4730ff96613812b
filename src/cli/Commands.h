#pragma once
// The commands of trakvis-cli. Each is one entry in the table of
// CliCommands.cpp, defined in its own file: its name, a one-line summary for
// `trakvis-cli --help`, its usage and help texts for `trakvis-cli NAME --help`
// and the manual page, and the function that runs it.
#include <QStringList>
#include <span>

namespace trakvis {

struct CliCommand {
    const char* name;
    const char* summary; // one line, Polish, no full stop
    const char* usage;   // "Użycie: ..." lines, each ending in '\n'
    const char* help;    // what it does and one line per option, each ending in '\n'
    // args exclude the program and the command name; returns the exit code
    // (0 done, 1 done in part, 2 bad input with nothing written)
    int (*run)(const QStringList& args);
    bool drawsPages = false; // needs a GUI application (offscreen platform)
};

// The value after option args[i] into `out`, stepping i past it; without
// one, "Brak wartości opcji …" on stderr and false.
bool takeOptionValue(const QStringList& args, int& i, QString& out);

// In the order of `trakvis-cli --help`.
std::span<const CliCommand* const> cliCommands();
const CliCommand* findCliCommand(const QString& name);

// The program's overview and the manual page, from the same texts.
QString cliOverview();
QString cliManualPage();

extern const CliCommand kMergeCommand;
extern const CliCommand kAnalyzeCommand;
extern const CliCommand kPrintCommand;
extern const CliCommand kSelectCommand;
extern const CliCommand kColourCommand;

// Each command's function (of its entry).
int runMergeCommand(const QStringList& args);
int runAnalyzeCommand(const QStringList& args);
int runSelectCommand(const QStringList& args);
int runPrintCommand(const QStringList& args);
int runColourCommand(const QStringList& args);

} // namespace trakvis
