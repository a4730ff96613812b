// The analysis run from its dialog, offscreen, with a map viewer showing the
// layers: the time from the click on "Wykonaj" to the end of the run, the
// longest time the window's events waited, the longest time between two
// moves of the gauges, and the map's redraw after the run.
// Usage: analysis_dialog PLOTS.shp GPS.shp... [--buffer M] [--report OUT.xlsx] [--no-map] [--layer-times]
//        [--png FRAME.png]
// (a directory in place of GPS layers stands for its *_pkt.shp, then its
// *_lin.shp files, by name: short command lines for tools such as heaptrack)
// (linked with the window program's allocator, or, where that is not linked
// in, glibc's set as the program sets it at its start)
// (--no-map: the viewer shows no layers, to tell the run's waits from painting;
// --layer-times: after the run, each layer drawn alone on one thread at the viewer's view,
// with its size in memory; --png: the map's frame after the run saved, to
// compare the pictures of two builds)
#include "analysis/TfrmAnalizySel.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gisui/MapViewer.h"
#include "merge/MergeRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace trakvis;

namespace {

class Collected final : public gis::UserMessages {
public:
    QStringList shown;
    void showMessage(const QString& t) override { shown << t; }
    void showError(const QString& t) override { shown << QStringLiteral("BŁĄD: ") + t; }
    bool askYesNo(const QString&, const QString&) override { return true; }
};

// Longest gap between successive moments, from `start` to `end` (ms).
qint64 longestGap(std::vector<qint64> at, qint64 start, qint64 end) {
    at.push_back(start);
    at.push_back(end);
    std::sort(at.begin(), at.end());
    qint64 gap = 0;
    for (std::size_t i = 1; i < at.size(); ++i)
        if (at[i] >= start && at[i - 1] <= end) gap = std::max(gap, at[i] - std::max(at[i - 1], start));
    return gap;
}

} // namespace

int main(int argc, char** argv) {
#ifndef TRAKVIS_WINDOW_ALLOCATOR
    // as the window program sets it, before anything is allocated
    KeepFreedMemoryInProcess();
#endif
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    int buffer = 20;
    QString report, png;
    bool withMap = true;
    bool layerTimes = false;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--buffer") && i + 1 < args.size())
            buffer = args[++i].toInt();
        else if (args[i] == QLatin1String("--no-map"))
            withMap = false;
        else if (args[i] == QLatin1String("--layer-times"))
            layerTimes = true;
        else if (args[i] == QLatin1String("--report") && i + 1 < args.size())
            report = args[++i];
        else if (args[i] == QLatin1String("--png") && i + 1 < args.size())
            png = args[++i];
        else if (!files.isEmpty() && QFileInfo(args[i]).isDir()) {
            const QDir d(args[i]);
            for (const char* pattern : {"*_pkt.shp", "*_lin.shp"})
                for (const QString& f : d.entryList({QLatin1String(pattern)}, QDir::Files, QDir::Name))
                    files << d.filePath(f);
        } else
            files << args[i];
    }
    if (files.size() < 2) {
        std::fprintf(stderr, "Usage: analysis_dialog PLOTS.shp GPS.shp... [--buffer M] [--report OUT.xlsx] "
                             "[--no-map] [--layer-times] [--png FRAME.png]\n");
        return 2;
    }
    gis::MapModel map;
    for (const QString& f : files) {
        QString error;
        auto layerRead = gis::openLayerFile(f, QString());
        error = layerRead.message();
        auto layer = layerRead.take();
        if (!layer) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        if (const auto added = map.add(std::move(layer)); !added.hasValue()) {
            std::fprintf(stderr, "%s\n", qPrintable(added.message()));
            return 2;
        }
    }
    gis::MapViewer viewer;
    if (withMap) viewer.setModel(&map);
    viewer.resize(1200, 800);
    viewer.show();
    viewer.setVisibleExtent(map.fullExtent());
    QCoreApplication::processEvents();

    QTemporaryDir dir;
    TfrmAnalizySel dlg(dir.filePath(QStringLiteral("Config.ini")), &viewer);
    Collected messages;
    dlg.setMessages(&messages);
    dlg.setReportPathChooser([&](const QString&) { return report; });
    dlg.FillLayerLists(&map);
    dlg.show();
    QCoreApplication::processEvents();
    const QString plots = QFileInfo(files[0]).fileName();
    dlg.controlledLayerBox()->setCurrentIndex(dlg.controlledLayerBox()->findText(plots));
    for (int i = 0; i < dlg.gpsLayerList()->count(); ++i)
        if (dlg.gpsLayerList()->item(i)->text() != plots)
            dlg.gpsLayerList()->item(i)->setCheckState(Qt::Checked);
    dlg.bufferWidthBox()->setValue(buffer);
    dlg.extentOnlyBox()->setChecked(true);

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> events, gauges;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { events.push_back(clock.elapsed()); });
    tick.start(10);
    for (QProgressBar* g : {dlg.bufferProgress(), dlg.objectProgress()})
        QObject::connect(g, &QProgressBar::valueChanged, [&] { gauges.push_back(clock.elapsed()); });
    int repaints = 0;
    struct PaintCounter : QObject {
        int& n;
        explicit PaintCounter(int& count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    } counter(repaints);
    viewer.installEventFilter(&counter);

    const qint64 start = clock.elapsed();
    QTest::mouseClick(dlg.runButton(), Qt::LeftButton);
    const qint64 end = clock.elapsed();
    tick.stop();
    // the map drawn once after the run: every layer the run changed
    QElapsedTimer redraw;
    redraw.start();
    viewer.repaint();
    const qint64 redrawMs = redraw.elapsed();
    if (!png.isEmpty() && !viewer.frame().save(png)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
        return 2;
    }

    std::printf("dialog run: %.2f s (click to the end of the run)\n", double(end - start) / 1000.0);
    std::printf("longest wait of the window's events: %lld ms; longest time between gauge moves: %lld ms; "
                "map repaints during the run: %d\n",
                static_cast<long long>(longestGap(events, start, end)),
                static_cast<long long>(longestGap(gauges, start, end)), repaints);
    // where the window waited and the gauges stood still longest (times from the click)
    auto over200 = [&](std::vector<qint64> at) {
        at.push_back(start);
        at.push_back(end);
        std::sort(at.begin(), at.end());
        QStringList out;
        for (std::size_t i = 1; i < at.size(); ++i)
            if (at[i] - at[i - 1] > 200 && at[i] > start && at[i - 1] < end)
                out << QStringLiteral("%1 ms at %2 s")
                           .arg(at[i] - at[i - 1])
                           .arg(double(at[i - 1] - start) / 1000.0, 0, 'f', 2);
        return out.isEmpty() ? QStringLiteral("none") : out.join(QStringLiteral(", "));
    };
    std::printf("map redraw after the run: %lld ms\n", static_cast<long long>(redrawMs));
    std::printf("window waits over 200 ms: %s\n", qPrintable(over200(events)));
    if (layerTimes) {
        const gis::MapTransform t = viewer.transform();
        QImage img(t.target().size().toSize(), QImage::Format_ARGB32_Premultiplied);
        for (int k = 0; k < map.count(); ++k) {
            gis::VectorLayer& l = *map.at(k);
            if (!l.name().startsWith(QLatin1Char('_')) && k + 4 < map.count()) continue;
            img.fill(Qt::transparent);
            QPainter p(&img);
            QElapsedTimer lt;
            lt.start();
            viewer.renderer().renderLayer(p, l, t);
            std::printf("  layer %s (%u shapes, %zu vertices, %.0f MB): %lld ms\n", qPrintable(l.name()),
                        l.shapeCount(), l.vertexCount(), double(l.memoryUsage()) / 1e6,
                        static_cast<long long>(lt.elapsed()));
        }
    }
    std::printf("gauges still over 200 ms: %s\n", qPrintable(over200(gauges)));
    std::printf("messages: %s\n", qPrintable(messages.shown.join(QStringLiteral(" | "))));
    return messages.shown.contains(QStringLiteral("Analiza zakończona.")) ? 0 : 1;
}
