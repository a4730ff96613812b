// The table of trakvis-cli's commands and the texts made from it.
#include "Commands.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace trakvis {

namespace {

// A new command: its entry here, its file and fragment beside the others.
const CliCommand* const kCommands[] = {
    &kMergeCommand, &kAnalyzeCommand, &kSelectCommand, &kPrintCommand, &kColourCommand,
};

// roff: backslashes and minus signs escaped, no line taken for a request
QString roff(const QString& text) {
    QString t = text;
    // Backslashes must go first, since the later steps add their own and those would be escaped
    // again. "--gps" becomes "\-\-gps".
    t.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    t.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // With the multiline option ^ matches at the start of every line, not just of the text. The
    // zero-width \& put before a dot or apostrophe makes roff print that line instead of obeying
    // it.
    static const QRegularExpression request(QStringLiteral("^([.'])"), QRegularExpression::MultilineOption);
    t.replace(request, QStringLiteral("\\&\\1"));
    return t;
}

} // namespace

// The span only refers to the static table, so it stays valid for the whole run.
std::span<const CliCommand* const> cliCommands() {
    return kCommands;
}

// The name must match exactly, including case; nullptr means there is no such command.
const CliCommand* findCliCommand(const QString& name) {
    for (const CliCommand* c : kCommands)
        if (name == QLatin1String(c->name)) return c;
    return nullptr;
}

QString cliOverview() {
    // The longest name is measured first so that the summaries line up: beside a 7-letter name, a
    // 5-letter one gets two more spaces.
    qsizetype width = 0;
    for (const CliCommand* c : kCommands)
        width = std::max(width, qsizetype(qstrlen(c->name)));
    QString s = QStringLiteral("Użycie: trakvis-cli POLECENIE [opcje]\n"
                               "        trakvis-cli POLECENIE --help\n"
                               "        trakvis-cli --version\n\n"
                               "Praca Trakvisa bez okien, ta sama co w jego oknach dialogowych.\n\n"
                               "Polecenia:\n");
    // Both texts go into one arg() call, so a percent sign with a digit in a name would not be
    // taken for the summary's place.
    for (const CliCommand* c : kCommands)
        s += QStringLiteral("  %1  %2\n")
                 .arg(QString::fromUtf8(c->name).leftJustified(width), QString::fromUtf8(c->summary));
    s += QStringLiteral("\nKod wyjścia: 0 wykonano, 1 wykonano częściowo, 2 błędne dane wejściowe (nic nie "
                        "zapisano).\nPostęp i komunikaty trafiają na standardowe wyjście błędów.\n");
    return s;
}

// The fixed text is already roff, with its minus signs escaped by hand, while texts from the table
// must pass through roff(). The version is filled in before the commands are appended, so nothing
// in their texts can be taken for its placeholder.
QString cliManualPage() {
    QString s = QStringLiteral(".TH TRAKVIS\\-CLI 1 \"\" \"Trakvis %1\" \"Polecenia użytkownika\"\n"
                               ".SH NAZWA\n"
                               "trakvis\\-cli \\- praca Trakvisa bez okien\n"
                               ".SH SKŁADNIA\n"
                               ".B trakvis\\-cli\n.I POLECENIE\n[opcje]\n.br\n"
                               ".B trakvis\\-cli\n.I POLECENIE\n.B \\-\\-help\n.br\n"
                               ".B trakvis\\-cli \\-\\-version\n"
                               ".SH OPIS\n"
                               "Wykonuje pracę okien dialogowych programu Trakvis (scalanie zrzutów GPX, "
                               "analizę pokrycia i inne) z wiersza poleceń, z tymi samymi wynikami. "
                               "Postęp i komunikaty trafiają na standardowe wyjście błędów.\n"
                               ".SH POLECENIA\n")
                    .arg(QStringLiteral(TRAKVIS_VERSION));
    // Between .nf and .fi the line breaks of the usage and help are kept. The .fi follows the text
    // directly, so the help must end with a line break or roff would print .fi as text.
    for (const CliCommand* c : kCommands) {
        s += QStringLiteral(".SS %1\n%2.\n.PP\n.nf\n%3.fi\n")
                 .arg(roff(QString::fromUtf8(c->name)), roff(QString::fromUtf8(c->summary)),
                      roff(QString::fromUtf8(c->usage) + QString::fromUtf8(c->help)));
    }
    s += QStringLiteral(".SH KOD WYJŚCIA\n"
                        ".TP\n.B 0\nwykonano\n"
                        ".TP\n.B 1\nwykonano częściowo (plik, którego nie dało się odczytać lub zapisać)\n"
                        ".TP\n.B 2\nbłędne dane wejściowe; nic nie zapisano\n");
    return s;
}

// On entry i stands at the option, on success at its value, so the caller's own ++i goes on to the
// next option. On failure i and out are unchanged and the message is already printed.
bool takeOptionValue(const QStringList& args, int& i, QString& out) {
    if (i + 1 >= args.size()) {
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("Brak wartości opcji %1.").arg(args[i]).toUtf8().constData());
        return false;
    }
    out = args[++i];
    return true;
}

} // namespace trakvis
