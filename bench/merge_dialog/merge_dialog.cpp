// The merge run from its dialog, offscreen: the time from the click on
// "Wykonaj" to the closing question, with both dump name forms (as
// `trakvis-cli merge --with-sp`). With --keep-freed the process first keeps
// freed memory as the window program does at its start; without it, the C
// library's defaults (the window program before it did so).
// Usage: merge_dialog SOURCE_DIR [--keep-freed]
#include "gis/UserMessages.h"
#include "merge/MergeRun.h"
#include "merge/TfrmScalanieGpx.h"
#include "ui/SettingsAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstring>

using namespace trakvis;

namespace {

class MemorySettings final : public SettingsAccess {
public:
    QMap<QString, QString> values;
    QString readString(const QString& s, const QString& k, const QString& def) const override {
        return values.value(s + QLatin1Char('/') + k, def);
    }
    int readInt(const QString& s, const QString& k, int def) const override {
        bool ok = false;
        const int v = values.value(s + QLatin1Char('/') + k).toInt(&ok);
        return ok ? v : def;
    }
    void writeString(const QString& s, const QString& k, const QString& v) override {
        values[s + QLatin1Char('/') + k] = v;
    }
    void writeInt(const QString& s, const QString& k, int v) override {
        writeString(s, k, QString::number(v));
    }
};

class Collected final : public gis::UserMessages {
public:
    QStringList shown;
    bool asked = false;
    void showMessage(const QString& t) override { shown << t; }
    bool askYesNo(const QString&, const QString&) override {
        asked = true;
        return false; // the results stay on disk, the dialog open
    }
};

} // namespace

int main(int argc, char** argv) {
    bool keepFreed = false;
    const char* source = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--keep-freed"))
            keepFreed = true;
        else
            source = argv[i];
    }
    if (!source) {
        std::fprintf(stderr, "Usage: merge_dialog SOURCE_DIR [--keep-freed]\n");
        return 2;
    }
    if (keepFreed) KeepFreedMemoryInProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemorySettings settings;
    settings.values[QStringLiteral("App/DirPath")] = QString::fromLocal8Bit(source);
    Collected messages;
    TfrmScalanieGpx dlg(settings, {}, QString::fromLocal8Bit(source), &messages);
    dlg.show();
    QCoreApplication::processEvents();
    dlg.dateSpNameFormBox()->setChecked(true);
    const int dumps = dlg.dumpFileList()->count();

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(dlg.runButton(), Qt::LeftButton);
    const double seconds = double(clock.elapsed()) / 1000.0;
    std::printf("dialog merge: %.2f s (%d dumps, %s)\n", seconds, dumps,
                keepFreed ? "freed memory kept" : "C library defaults");
    for (const QString& m : messages.shown)
        std::printf("message: %s\n", qPrintable(m));
    return messages.asked ? 0 : 1;
}
