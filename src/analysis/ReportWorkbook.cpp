/*
 * Holds report sheets in memory as sparse cells with values and styles, then writes them out as an
 * xlsx workbook through libxlsxwriter. Rows and columns count from 1 here and are shifted to the
 * library's 0-based ones only in save(). Setters fill the cells, sum() and max() read them back,
 * and save() walks them, turning each style into a shared library format. The workbook is built in
 * a temporary file that replaces the target by a rename at the very end, so a failed save leaves
 * an earlier report as it was.
 */
#include "analysis/ReportWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace trakvis {

// Base 26 without a zero digit, hence the c - 1 in both steps: 28 gives B, then c = 1 gives A, so
// "AB"; 52 gives "AZ". Zero or a negative column gives an empty string.
QString ColumnLetters(int column) {
    QString s;
    for (int c = column; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

// Makes a name Excel accepts: no reserved characters, no apostrophe at either end, not empty, at
// most 31 characters and unlike every name in taken.
QString ValidSheetName(const QString& wanted, const std::vector<QString>& taken) {
    static constexpr int MaxLength = 31;
    QString name = wanted;
    for (QChar& c : name) {
        if (QStringLiteral("[]:*?/\\").contains(c)) c = u'_';
    }
    if (name.startsWith(u'\'')) name[0] = u'_';
    if (name.isEmpty()) name = QStringLiteral("Arkusz");
    name.truncate(MaxLength);
    // Checked after the cut, which may have left an apostrophe as the last character.
    if (name.endsWith(u'\'')) name[name.size() - 1] = u'_';
    auto used = [&](const QString& n) {
        // Excel treats sheet names that differ only in case as the same.
        for (const QString& t : taken)
            if (t.compare(n, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    if (!used(name)) return name;
    for (int i = 2;; ++i) {
        const QString suffix = QStringLiteral("_%1").arg(i);
        // The base gives way to the suffix: a name of 31 characters keeps 29 before "_2". The
        // search ends because taken is finite.
        QString candidate = name.left(MaxLength - int(suffix.size())) + suffix;
        if (!used(candidate)) return candidate;
    }
}

// ------------------------------------------------------------------ sheet

void ReportSheet::setText(int row, int col, const QString& text) {
    at(row, col).Value = text;
}
void ReportSheet::setNumber(int row, int col, double v) {
    at(row, col).Value = v;
}
void ReportSheet::setInteger(int row, int col, std::int64_t v) {
    at(row, col).Value = v;
}
// Nothing here evaluates the formula. The caller supplies its result, which sum() and max() use
// and which is stored in the file beside the formula.
void ReportSheet::setFormula(int row, int col, const QString& formula, double result) {
    at(row, col).Value = ReportFormula{formula, result};
}
void ReportSheet::clear(int row, int col) {
    // Only the value goes; the style stays, and a cell that was never set is not created.
    if (auto it = mCells.find({row, col}); it != mCells.end()) it->second.Value = std::monostate{};
}

void ReportSheet::setValue(int row, int col, const gis::Value& v) {
    const auto& s = v.storage();
    ReportCell& c = at(row, col);
    // The case numbers are positions in the variant behind gis::Value. If its alternatives are
    // reordered, these must follow, or std::get throws.
    switch (s.index()) {
    case 0:
        c.Value = std::monostate{};
        break;
    case 1:
        c.Value = std::get<QString>(s);
        break;
    case 2:
        c.Value = std::get<std::int64_t>(s);
        break;
    case 3:
        c.Value = std::get<double>(s);
        break;
    case 4:
        c.Value = std::get<bool>(s);
        break;
    case 5:
        c.Value = std::get<QDate>(s);
        // A date is written as a bare day number, so without this flag it would show as a number.
        c.Style.DateFormat = true;
        break;
    }
}

// Applies f to every style in the rectangle, both corners included; a reversed range touches
// nothing. Each f changes its own fields, so successive calls on a cell add up.
template <class F> void ReportSheet::style(int r1, int c1, int r2, int c2, F f) {
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            f(at(r, c).Style);
}

void ReportSheet::setBold(int r1, int c1, int r2, int c2) {
    style(r1, c1, r2, c2, [](CellStyle& s) { s.Bold = true; });
}
void ReportSheet::setFontColor(int r1, int c1, int r2, int c2, std::uint32_t color) {
    style(r1, c1, r2, c2, [color](CellStyle& s) { s.FontColor = color; });
}
void ReportSheet::setCentered(int r1, int c1, int r2, int c2, bool horizontal, bool vertical) {
    style(r1, c1, r2, c2, [=](CellStyle& s) {
        // False leaves an earlier setting alone rather than removing the alignment.
        if (horizontal) s.HCenter = true;
        if (vertical) s.VCenter = true;
    });
}
void ReportSheet::setWrap(int r1, int c1, int r2, int c2) {
    style(r1, c1, r2, c2, [](CellStyle& s) { s.Wrap = true; });
}
void ReportSheet::setNumberFormat(int r1, int c1, int r2, int c2, const QString& format) {
    style(r1, c1, r2, c2, [&format](CellStyle& s) { s.NumberFormat = format; });
}
void ReportSheet::setDateFormat(int row, int col) {
    at(row, col).Style.DateFormat = true;
}

void ReportSheet::setColumnWidth(int c1, int c2, double width) {
    mWidths.push_back({{c1, c2}, width});
}

// Null means the cell was never set; a cleared cell is still found, with an empty value.
const ReportCell* ReportSheet::cell(int row, int col) const {
    auto it = mCells.find({row, col});
    return it == mCells.end() ? nullptr : &it->second;
}

namespace {
// Texts, booleans, dates and empty cells give nothing, so totals pass over them.
std::optional<double> numeric(const CellValue& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return double(*i);
    if (auto f = std::get_if<ReportFormula>(&v)) return f->Result;
    return std::nullopt;
}
} // namespace

double ReportSheet::sum(int col, int r1, int r2) const {
    double total = 0;
    for (int r = r1; r <= r2; ++r)
        if (const ReportCell* c = cell(r, col))
            if (auto d = numeric(c->Value)) total += *d;
    return total;
}

double ReportSheet::max(int col, int r1, int r2) const {
    // Starting from no value rather than 0 keeps negative columns right: -5 and -2 give -2. Only a
    // range without numbers gives 0.
    std::optional<double> best;
    for (int r = r1; r <= r2; ++r)
        if (const ReportCell* c = cell(r, col))
            if (auto d = numeric(c->Value); d && (!best || *d > *best)) best = d;
    return best.value_or(0.0);
}

// ------------------------------------------------------------------ book

int ReportWorkbook::addSheet(const QString& name) {
    std::vector<QString> taken;
    for (const auto& s : mSheets)
        taken.push_back(s.name());
    mSheets.emplace_back(ValidSheetName(name, taken));
    return int(mSheets.size()) - 1;
}

namespace {

// Excel's serial day number of a date (1900 system; dates after February 1900).
double serialDay(const QDate& d) {
    // Counting from 30 December 1899 allows for the 29 February 1900 that Excel wrongly includes:
    // 1 March 1900 comes out as 61.
    return double(QDate(1899, 12, 30).daysTo(d));
}

// The library prints numbers with the C functions, which follow LC_NUMERIC: a
// Polish locale would give "0,25" in the sheets' XML and a workbook no reader
// accepts. The C numeric rules hold on this thread while the workbook is written.
class CNumericOnThisThread {
public:
    CNumericOnThisThread() {
        // Starting from a copy of the global locale keeps the other categories as they are.
        // newlocale takes over base when it succeeds, so base is freed here only on failure.
        if (locale_t base = duplocale(LC_GLOBAL_LOCALE)) {
            mLocale = newlocale(LC_NUMERIC_MASK, "C", base);
            if (!mLocale) freelocale(base);
        }
        if (mLocale) mPrevious = uselocale(mLocale);
    }
    ~CNumericOnThisThread() {
        if (!mLocale) return;
        // The previous locale goes back first, because a locale still in use must not be freed.
        uselocale(mPrevious);
        freelocale(mLocale);
    }
    CNumericOnThisThread(const CNumericOnThisThread&) = delete;
    CNumericOnThisThread& operator=(const CNumericOnThisThread&) = delete;

private:
    locale_t mLocale = nullptr;
    locale_t mPrevious = nullptr;
};

// Turns cell styles into library formats, one per distinct style. The formats belong to the
// workbook and are gone once it is closed.
struct Writer {
    lxw_workbook* book = nullptr;
    // a workbook uses a handful of styles: a short list, the last one found first
    std::vector<std::pair<CellStyle, lxw_format*>> formats;
    std::size_t lastFormat = 0;
    std::vector<QByteArray> keep; // format strings handed to the library

    lxw_format* format(const CellStyle& s) {
        // A null format means the library's default, so unstyled cells add no format to the file.
        if (s == CellStyle{}) return nullptr;
        if (lastFormat < formats.size() && formats[lastFormat].first == s) return formats[lastFormat].second;
        for (std::size_t k = 0; k < formats.size(); ++k)
            if (formats[k].first == s) {
                lastFormat = k;
                return formats[k].second;
            }
        lxw_format* f = workbook_add_format(book);
        if (s.Bold) format_set_bold(f);
        if (s.FontColor) {
            const std::uint32_t c = *s.FontColor; // red in the lowest byte -> 0xRRGGBB
            // Swaps the outer bytes: 0x0000FF, red here, becomes 0xFF0000.
            format_set_font_color(f, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
        }
        if (s.HCenter) format_set_align(f, LXW_ALIGN_CENTER);
        if (s.VCenter) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (s.Wrap) format_set_text_wrap(f);
        // An explicit number format wins over the date flag. Index 14 is Excel's built-in short
        // date, shown by the reader's regional settings.
        if (!s.NumberFormat.isEmpty()) {
            keep.push_back(s.NumberFormat.toUtf8());
            format_set_num_format(f, keep.back().constData());
        } else if (s.DateFormat) {
            format_set_num_format_index(f, 14);
        }
        lastFormat = formats.size();
        formats.emplace_back(s, f);
        return f;
    }
};

// Writes one cell by the type its value holds. Whatever has no value to show becomes a blank cell,
// which still carries its style.
lxw_error writeCell(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const ReportCell& cell, lxw_format* f) {
    const CellValue& v = cell.Value;
    if (auto t = std::get_if<QString>(&v)) {
        if (t->isEmpty()) return worksheet_write_blank(ws, r, c, f);
        return worksheet_write_string(ws, r, c, t->toUtf8().constData(), f);
    }
    if (auto d = std::get_if<double>(&v)) {
        // A worksheet number cannot be infinite or NaN.
        if (!std::isfinite(*d)) return worksheet_write_blank(ws, r, c, f);
        return worksheet_write_number(ws, r, c, *d, f);
    }
    // The file format stores numbers as doubles, so integers beyond 2^53 may lose their last
    // digits.
    if (auto i = std::get_if<std::int64_t>(&v)) return worksheet_write_number(ws, r, c, double(*i), f);
    if (auto b = std::get_if<bool>(&v)) return worksheet_write_boolean(ws, r, c, *b ? 1 : 0, f);
    if (auto dt = std::get_if<QDate>(&v)) return worksheet_write_number(ws, r, c, serialDay(*dt), f);
    if (auto fm = std::get_if<ReportFormula>(&v))
        return worksheet_write_formula_num(ws, r, c, fm->Text.toUtf8().constData(), f, fm->Result);
    return worksheet_write_blank(ws, r, c, f);
}

QString errorText(const QString& path, const QString& why) {
    return QStringLiteral("Nie można zapisać pliku %1: %2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

gis::Result<void> ReportWorkbook::save(const QString& path) const {
    auto fail = [&](const QString& why) {
        return gis::Result<void>(gis::Error(errorText(path, why), QDir::toNativeSeparators(path)));
    };
    const QFileInfo info(path);
    // The temporary file sits beside the target so that the final rename stays within one file
    // system. For /data/r.xlsx it is /data/.r.xlsx.tmp.
    const QString stem =
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp");
    // a save cut short (a crash, a kill) left its temporary file: it goes now
    {
        const QDir dir(info.absolutePath());
        // The pattern also takes in the numbered names tried below, and Hidden is needed because
        // they begin with a dot.
        for (const QString& n : dir.entryList({QLatin1Char('.') + info.fileName() + QStringLiteral(".tmp*")},
                                              QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(dir.filePath(n));
    }
    // Created with 0666 so the umask decides, as for any file the user makes;
    // a report saved over an existing one keeps that file's mode.
    QString tmpPath;
    int fd = -1;
    for (int n = 0; n < 100 && fd < 0; ++n) {
        tmpPath = n == 0 ? stem : stem + QString::number(n);
        // O_EXCL makes the call fail on a name that exists instead of overwriting it. Only that
        // failure moves on to the next name, up to .tmp99; any other ends the save.
        fd = ::open(QFile::encodeName(tmpPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(EEXIST)));
    // fchmod is not subject to the umask, so the old mode is carried over in full. Without an
    // existing regular file the mode from open stays.
    struct stat existing {};
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    ::close(fd);

    // Must stay alive until workbook_close below, as that call is what writes out the sheets' XML.
    const CNumericOnThisThread cNumeric;
    Writer w;
    const QByteArray tmpName = QFile::encodeName(tmpPath);
    w.book = workbook_new(tmpName.constData());
    if (!w.book) {
        QFile::remove(tmpPath);
        return fail(QStringLiteral("nie utworzono skoroszytu"));
    }
    for (const ReportSheet& s : mSheets) {
        const QByteArray name = s.name().toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(w.book, name.constData());
        if (!ws) {
            // Closing also frees the workbook, so it is done on failure too. It may write the
            // file, which is why the removal comes after it.
            workbook_close(w.book);
            QFile::remove(tmpPath);
            return fail(QStringLiteral("niepoprawna nazwa arkusza „%1”").arg(s.name()));
        }
        for (const auto& [cols, width] : s.columnWidths())
            worksheet_set_column(ws, lxw_col_t(cols.first - 1), lxw_col_t(cols.second - 1), width, nullptr);
        for (const auto& [rc, cell] : s.cells()) {
            const lxw_error e =
                writeCell(ws, lxw_row_t(rc.first - 1), lxw_col_t(rc.second - 1), cell, w.format(cell.Style));
            // A text over Excel's length limit is left out of the sheet and does not stop the
            // report; other errors do.
            if (e != LXW_NO_ERROR && e != LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
                workbook_close(w.book);
                QFile::remove(tmpPath);
                return fail(QString::fromUtf8(lxw_strerror(e)));
            }
        }
    }
    const lxw_error e = workbook_close(w.book);
    if (e != LXW_NO_ERROR) {
        QFile::remove(tmpPath);
        return fail(QString::fromUtf8(lxw_strerror(e)));
    }
    std::error_code ec;
    // The rename replaces an existing report in one step, so a reader finds either the old file or
    // the complete new one.
    std::filesystem::rename(std::filesystem::path(tmpName.constData()),
                            std::filesystem::path(QFile::encodeName(path).constData()), ec);
    if (ec) {
        QFile::remove(tmpPath);
        return fail(QString::fromLocal8Bit(ec.message().c_str()));
    }
    return {};
}

} // namespace trakvis
