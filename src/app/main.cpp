// Trakvis: the program's entry.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trakvis"));
    return 0;
}
