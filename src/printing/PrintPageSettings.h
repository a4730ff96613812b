#pragma once
// What the printed page is composed from: the settings of the print preview
// window as the page reads them. The defaults are the window's initial values.
#include <QDate>
#include <QString>

namespace trakvis {

struct PageMargins {
    int top = 0, bottom = 0, left = 0, right = 0; // whole millimetres
};

struct LegendBox {
    // whole millimetres: from the left margin, below the header band, size
    int left = 1, top = 1, width = 30, height = 70;
};

struct PrintPageSettings {
    bool title = true; // "Tytuł mapy:"
    QString titleText = QStringLiteral(" Trakvis");
    bool scale = true; // "Skala mapy"
    QString scaleText; // the scale box: N of 1:N as typed
    bool date = true;  // "Data"
    QDate dateValue = QDate::currentDate();
    bool frame = true; // "Ramka widoczna na wydruku"
    PageMargins margins;
    bool legend = true; // "Legenda widoczna"
    LegendBox legendBox;
    // A print job runs (true) or the preview is drawn (false): decides the
    // unit conversion and whether the map is drawn 1 mm inside its frame.
    bool printing = false;
};

} // namespace trakvis
