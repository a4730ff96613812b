#pragma once
// A workbook kept in memory (sheets, cells, styles) and written as .xlsx with
// libxlsxwriter only when saved, so a cancelled save writes nothing.
// Rows and columns are counted from 1.
#include "gis/Result.h"
#include "gis/Value.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace trakvis {

// Column letters: 1 -> "A", 26 -> "Z", 27 -> "AA", 703 -> "AAA".
QString ColumnLetters(int column);

// A sheet name the .xlsx format accepts: [ ] : * ? / \ (and a leading or
// trailing apostrophe) replaced by "_", cut to 31 characters, and made unique
// among `taken` (compared without regard to case) by a number at the end.
QString ValidSheetName(const QString& wanted, const std::vector<QString>& taken);

struct CellStyle {
    bool Bold = false;
    std::optional<std::uint32_t> FontColor; // RGB with red in the lowest byte (128 dark red, 255 red)
    bool HCenter = false;
    bool VCenter = false;
    bool Wrap = false;
    QString NumberFormat;    // e.g. "[HH]:MM:SS"; empty: general
    bool DateFormat = false; // the reader's short date (built-in format 14)
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

struct ReportFormula {
    QString Text;      // with the leading "="
    double Result = 0; // cached result, shown by readers that do not recalculate
};

using CellValue = std::variant<std::monostate, QString, double, std::int64_t, bool, QDate, ReportFormula>;

struct ReportCell {
    CellValue Value;
    CellStyle Style;
};

class ReportSheet {
public:
    explicit ReportSheet(QString name) : mName(std::move(name)) {}
    const QString& name() const { return mName; }

    void setText(int row, int col, const QString& text); // always text, never a formula
    void setNumber(int row, int col, double v);
    void setInteger(int row, int col, std::int64_t v);
    void setFormula(int row, int col, const QString& formula, double result);
    // A value of a layer's field as it is: text, number, date, logical; null leaves the cell blank.
    void setValue(int row, int col, const gis::Value& v);
    void clear(int row, int col);

    // Styles on a rectangle (cells without a value get a styled blank).
    void setBold(int r1, int c1, int r2, int c2);
    void setFontColor(int r1, int c1, int r2, int c2, std::uint32_t color);
    void setCentered(int r1, int c1, int r2, int c2, bool horizontal, bool vertical);
    void setWrap(int r1, int c1, int r2, int c2);
    void setNumberFormat(int r1, int c1, int r2, int c2, const QString& format);
    void setDateFormat(int row, int col);

    void setColumnWidth(int c1, int c2, double width);

    const ReportCell* cell(int row, int col) const;
    // Sum of the numeric cells of a column between two rows (inclusive).
    double sum(int col, int r1, int r2) const;
    // Largest numeric cell of a column between two rows, 0 when none.
    double max(int col, int r1, int r2) const;

    const std::map<std::pair<int, int>, ReportCell>& cells() const { return mCells; }
    const std::vector<std::pair<std::pair<int, int>, double>>& columnWidths() const { return mWidths; }

private:
    ReportCell& at(int row, int col) { return mCells[{row, col}]; }
    template <class F> void style(int r1, int c1, int r2, int c2, F f);

    QString mName;
    std::map<std::pair<int, int>, ReportCell> mCells;
    std::vector<std::pair<std::pair<int, int>, double>> mWidths;
};

class ReportWorkbook {
public:
    // Adds a sheet at the end under ValidSheetName(name); returns its index (0-based).
    int addSheet(const QString& name);
    int sheetCount() const { return int(mSheets.size()); }
    ReportSheet& sheet(int i) { return mSheets[std::size_t(i)]; }
    const ReportSheet& sheet(int i) const { return mSheets[std::size_t(i)]; }

    // Writes the .xlsx to `path` through a temporary file beside it, so an
    // existing file is replaced only by a complete workbook. On failure an
    // error with a Polish message naming the file.
    gis::Result<void> save(const QString& path) const;

private:
    std::vector<ReportSheet> mSheets;
};

} // namespace trakvis
