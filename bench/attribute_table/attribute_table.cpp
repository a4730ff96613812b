// The attribute table on a big point layer: opening it (fill and first
// paint) and scrolling it from the first row to the last, in the program's
// panel (a view over the layer, read on demand) and, side by side, in a grid
// of copied texts (every cell's text put into a QTableWidget first, as a
// string grid is filled), with the memory each takes.
// Usage: attribute_table LAYER.shp [PEER_ROWS]   (PEER_ROWS 0: no peer; env TABLE_PNG
// saves a picture of the opened table)
#include "app/AttributeTablePanel.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"
#include "gisui/AttributeTableModel.h"
#include "gisui/FrozenColumnTable.h"
#include "gisui/MapViewer.h"

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Silent final : public gis::UserMessages {
public:
    void showMessage(const QString& t) override { std::fprintf(stderr, "%s\n", qPrintable(t)); }
    bool askYesNo(const QString&, const QString&) override { return false; }
};

double rssMb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

template <class F> double ms(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

struct Scroll {
    double total = 0, median = 0, worst = 0;
    int steps = 0;
};

// 400 jumps spread from the top to the bottom, then 400 pages one after
// another from the middle; each repaints the view.
Scroll scrollThrough(QTableView& view) {
    QScrollBar* bar = view.verticalScrollBar();
    std::vector<double> steps;
    auto step = [&](int value) {
        steps.push_back(ms([&] {
            bar->setValue(value);
            view.viewport()->repaint();
        }));
    };
    const int max = bar->maximum();
    for (int k = 0; k <= 400; ++k)
        step(int(qint64(max) * k / 400));
    for (int k = 0, v = max / 2; k < 400 && v <= max; ++k, v += bar->pageStep())
        step(v);
    Scroll s;
    for (double d : steps)
        s.total += d;
    s.steps = int(steps.size());
    std::sort(steps.begin(), steps.end());
    s.median = steps[steps.size() / 2];
    s.worst = steps.back();
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: attribute_table LAYER.shp [PEER_ROWS]\n");
        return 2;
    }
    QString error;
    gis::MapModel model;
    auto readRead = gis::openLayerFile(QString::fromLocal8Bit(argv[1]), {});
    error = readRead.message();
    std::unique_ptr<gis::VectorLayer> read = readRead.take();
    if (!read) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    gis::VectorLayer* layer = model.add(std::move(read)).take();
    const double baseMb = rssMb();

    QMainWindow window;
    window.resize(1600, 1000);
    gis::MapViewer viewer(&window);
    viewer.setModel(&model);
    window.setCentralWidget(&viewer);
    auto* dock = new QDockWidget(QStringLiteral("Tabela"), &window);
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    Silent messages;
    trakvis::AttributeTablePanel panel(*dock, viewer, model, messages, [layer] { return layer; });
    window.show();
    QApplication::processEvents();
    window.resizeDocks({dock}, {400}, Qt::Vertical);

    const double openMs = ms([&] {
        panel.open(layer);
        window.resizeDocks({dock}, {400}, Qt::Vertical);
        QApplication::processEvents();
        panel.view().viewport()->repaint();
    });
    const double oursMb = rssMb() - baseMb;
    if (qEnvironmentVariableIsSet("TABLE_PNG")) {
        panel.view().selectionModel()->setCurrentIndex(panel.model().index(2, 3),
                                                       QItemSelectionModel::ClearAndSelect);
        dock->grab().save(qEnvironmentVariable("TABLE_PNG"));
    }
    const Scroll ours = scrollThrough(panel.view());
    const int rows = panel.model().rowCount(), columns = panel.model().columnCount();
    std::printf("layer: %s, %d rows x %d columns\n", qPrintable(layer->name()), rows, columns);
    std::printf("ours: opened in %.1f ms (+%.0f MB); scrolled top to bottom in %d steps: %.0f ms, "
                "%.2f ms a step (median), worst %.1f ms\n",
                openMs, oursMb, ours.steps, ours.total, ours.median, ours.worst);

    const int peerRows = argc > 2 ? std::min(rows, std::atoi(argv[2])) : rows;
    if (peerRows <= 0) return 0;
    // The peer: every cell's text copied into a string grid before it shows.
    const double beforePeerMb = rssMb();
    QTableWidget grid;
    grid.resize(1600, 400);
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid.verticalHeader()->setDefaultSectionSize(16);
    grid.show();
    QApplication::processEvents();
    const double peerOpenMs = ms([&] {
        grid.setColumnCount(columns);
        grid.setHorizontalHeaderLabels(panel.model().columnNames());
        grid.setRowCount(peerRows);
        for (int r = 0; r < peerRows; ++r)
            for (int c = 0; c < columns; ++c)
                grid.setItem(r, c, new QTableWidgetItem(panel.model().text(r, c)));
        grid.viewport()->repaint();
    });
    const double peerMb = rssMb() - beforePeerMb;
    QApplication::processEvents(); // the scroll bar learns the rows
    const Scroll peer = scrollThrough(grid);
    std::printf(
        "grid of copied texts (%d rows): opened in %.1f ms (+%.0f MB); scrolled in %d steps: %.0f ms, "
        "%.2f ms a step (median), worst %.1f ms\n",
        peerRows, peerOpenMs, peerMb, peer.steps, peer.total, peer.median, peer.worst);
    const double scaled = peerOpenMs * double(rows) / double(peerRows);
    std::printf("ratio (grid / ours): opening %.0fx%s, memory %.0fx, a scroll step %.1fx\n", scaled / openMs,
                peerRows < rows ? " (grid time scaled to all rows)" : "",
                (peerMb * double(rows) / double(peerRows)) / std::max(1.0, oursMb),
                peer.median / ours.median);
    return 0;
}
