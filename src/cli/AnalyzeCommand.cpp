// Placeholder until the analyze command lands.
#include "Commands.h"

#include <cstdio>

int runAnalyzeCommand(const QStringList&) {
    std::fprintf(stderr, "trakvis-cli analyze: polecenie jeszcze niedostępne.\n");
    return 2;
}
