/*
 * Holds the Polish interface texts as a table compiled into the program and hands them out as a
 * list of "KEY=text" lines. The table is constant and shared by all calls, while the returned list
 * is built anew each time, so a caller may change its copy freely. Nothing is parsed or checked
 * here: keys, escapes and repeated entries leave in the form and order in which they are written.
 */
#include "app/DkTrans.h"

namespace trakvis::app {

// To add a text, put one more literal in the table under its group; the loop takes the array's
// length from its type, so there is no count or end marker to keep up to date. The first "=" ends
// the key, so a key must not contain one. A line break is written with a doubled backslash in the
// source, which leaves two characters in the string and keeps the entry on one line: the legend
// hint holds a backslash and an "n" between "warstwę," and "aby".
QStringList dkTransLines() {
    // "\n" (backslash, n) stands for a line break, as in the list the loader reads.
    static const char* const lines[] = {
        "GIS_RS_CHARSET=DEFAULT",
        "GIS_RS_NOT_IMPLEMENTED=Funkcja niedostępna",
        "GIS_RS_SHOULD_NOT_BE_CALLED=Ta funkcja nie powinna zostać wywołana",
        // buttons
        "GIS_RS_BTN_OK=OK",
        "GIS_RS_BTN_CANCEL=Anuluj",
        "GIS_RS_BTN_APPLY=Zastosuj",
        "GIS_RS_BTN_HELP=Pomoc",
        "GIS_RS_BTN_YES=Tak",
        "GIS_RS_BTN_NO=Nie",
        "GIS_RS_BTN_CLOSE=Zamknij",
        "GIS_RS_BTN_ADD=Dodaj",
        "GIS_RS_BTN_DELETE=Usuń",
        // legend and its layer properties dialog
        "GIS_RS_LEGEND_PRM_GENERAL=Ogólne",
        "GIS_RS_LEGEND_PRM_SECTION=Sekcja",
        "GIS_RS_LEGEND_PRM_LINE=Linia",
        "GIS_RS_LEGEND_PRM_AREA=Obszar",
        "GIS_RS_LEGEND_PRM_MARKER=Znacznik",
        "GIS_RS_LEGEND_PRM_LABEL=Etykieta",
        "GIS_RS_LEGEND_PRM_COLOR=Kolor",
        "GIS_RS_LEGEND_PRM_PATTERN=Wzór",
        "GIS_RS_LEGEND_PRM_WIDTH=Szerokość",
        "GIS_RS_LEGEND_PRM_SIZE=Rozmiar",
        "GIS_RS_LEGEND_PRM_STYLE=Styl",
        "GIS_RS_LEGEND_PRM_QUERY=Warunek",
        "GIS_RS_LEGEND_PRM_CAPTION=Opis w legendzie",
        "GIS_RS_LEGEND_PRM_VISIBLE=Widoczna",
        "GIS_RS_LEGEND_PRM_SHOWLEGEND=Pokaż w legendzie",
        "GIS_RS_LEGEND_PRM_TRANSPARENCY=Przezroczystość",
        "GIS_RS_LEGEND_PRM_MINSCALE=Skala minimalna",
        "GIS_RS_LEGEND_PRM_MAXSCALE=Skala maksymalna",
        "GIS_RS_LEGEND_PRM_ADDSECTION=Dodaj sekcję",
        "GIS_RS_LEGEND_PRM_DELETESECTION=Usuń sekcję",
        "GIS_RS_LEGEND_PRM_MOVEUP=W górę",
        "GIS_RS_LEGEND_PRM_MOVEDOWN=W dół",
        "GIS_RS_LEGEND_PRM_OUTLINECOLOR=Kolor obrysu",
        "GIS_RS_LEGEND_PRM_OUTLINEPATTERN=Wzór obrysu",
        "GIS_RS_LEGEND_PRM_OUTLINEWIDTH=Szerokość obrysu",
        "GIS_RS_LEGEND_PRM_FIELD=Pole",
        "GIS_RS_LEGEND_PRM_FONTSIZE=Rozmiar czcionki",
        "GIS_RS_LEGEND_PRM_POSITION=Położenie",
        "GIS_RS_LEGEND_PRM_PEN_SOLID=Ciągła",
        "GIS_RS_LEGEND_PRM_PEN_CLEAR=Przezroczysta",
        "GIS_RS_LEGEND_PRM_PEN_DASH=Kreskowa",
        "GIS_RS_LEGEND_PRM_PEN_DOT=Kropkowa",
        "GIS_RS_LEGEND_PRM_PEN_DASHDOT=Kreska-kropka",
        "GIS_RS_LEGEND_PRM_PEN_DASHDOTDOT=Kreska-kropka-kropka",
        "GIS_RS_LEGEND_PRM_BRUSH_SOLID=Pełne",
        "GIS_RS_LEGEND_PRM_BRUSH_CLEAR=Przezroczyste",
        "GIS_RS_LEGEND_PRM_BRUSH_HORIZONTAL=Poziome",
        "GIS_RS_LEGEND_PRM_BRUSH_VERTICAL=Pionowe",
        "GIS_RS_LEGEND_PRM_BRUSH_FDIAGONAL=Ukośne w prawo",
        "GIS_RS_LEGEND_PRM_BRUSH_BDIAGONAL=Ukośne w lewo",
        "GIS_RS_LEGEND_PRM_BRUSH_CROSS=Kratka",
        "GIS_RS_LEGEND_PRM_BRUSH_DIAGCROSS=Kratka ukośna",
        "GIS_RS_LEGEND_PRM_MARKER_BOX=Kwadrat",
        "GIS_RS_LEGEND_PRM_MARKER_CIRCLE=Koło",
        "GIS_RS_LEGEND_PRM_MARKER_CROSS=Krzyżyk",
        "GIS_RS_LEGEND_PRM_MARKER_DIAGCROSS=Krzyżyk ukośny",
        "GIS_RS_LEGEND_PRM_MARKER_TRIANGLEUP=Trójkąt w górę",
        "GIS_RS_LEGEND_PRM_MARKER_TRIANGLEDOWN=Trójkąt w dół",
        "GIS_RS_LEGEND_PRM_LABEL_UPRIGHT=Nad, w prawo",
        "GIS_RS_LEGEND_PRM_LABEL_UPCENTER=Nad, na środku",
        "GIS_RS_LEGEND_PRM_LABEL_MIDDLERIGHT=Obok, w prawo",
        "GIS_RS_LEGEND_PRM_LABEL_MIDDLECENTER=Na środku",
        "GIS_RS_LEGEND_PRM_LABEL_DOWNCENTER=Pod, na środku",
        "GIS_RS_LEGEND_DLGPARAMS=Właściwości warstwy",
        "GIS_RS_LEGEND_HINT=Kliknij dwukrotnie warstwę,\\naby otworzyć jej właściwości",
        // print preview; the second line of a repeated key is never used
        "GIS_RS_PREVIEW_PRINT=Drukuj",
        "GIS_RS_PREVIEW_PRINT=Ustawienia drukarki",
        "GIS_RS_PREVIEW_PAGE=Strona",
        "GIS_RS_PREVIEW_OF=z",
        "GIS_RS_PREVIEW_ZOOMIN=Powiększ",
        "GIS_RS_PREVIEW_ZOOMOUT=Pomniejsz",
        "GIS_RS_PREVIEW_FIT=Cała strona",
        "GIS_RS_PREVIEW_CLOSE=Zamknij",
        // errors, kept in English
        "GIS_RS_ERR_FILEOPEN=Cannot open file",
        "GIS_RS_ERR_FILEWRITE=Cannot write file",
        "GIS_RS_ERR_BADQUERY=Bad query",
        "GIS_RS_ERR_LAYERSAMENAME=A layer of this name already exists",
    };
    // Entries are appended in table order and duplicates are kept, so both GIS_RS_PREVIEW_PRINT
    // lines reach the reader, "Drukuj" first. Sorting the table or moving these two lines could
    // change which of them is used.
    QStringList out;
    // The literals contain Polish letters as UTF-8 bytes, so they are decoded explicitly; read as
    // Latin-1, "ń" would become two wrong characters. This file therefore has to stay saved as
    // UTF-8.
    for (const char* l : lines)
        out << QString::fromUtf8(l);
    return out;
}

} // namespace trakvis::app
