// trakvis-cli: batch merge and analysis without windows.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "Użycie: trakvis-cli merge|analyze ...\n");
    return 2;
}
