// Placeholder until the merge command lands.
#include "Commands.h"

#include <cstdio>

int runMergeCommand(const QStringList&) {
    std::fprintf(stderr, "trakvis-cli merge: polecenie jeszcze niedostępne.\n");
    return 2;
}
