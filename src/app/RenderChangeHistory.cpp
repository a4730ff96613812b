// Build tool: renders the change history (Markdown text) into a PDF page by
// page with QTextDocument and QPdfWriter.
// Usage: render_change_history HISTORY.md OUT.pdf
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_change_history HISTORY.md OUT.pdf\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render_change_history: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString text = QString::fromUtf8(in.readAll());

    // Written beside, then moved: a failed run never leaves half a file.
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString tmp = out + QStringLiteral(".part");
    {
        QPdfWriter pdf(tmp);
        pdf.setTitle(QStringLiteral("Historia zmian"));
        pdf.setCreator(QStringLiteral("Trakvis"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter);
        pdf.setResolution(300);

        QTextDocument doc;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10.5);
        doc.setDefaultFont(font);
        doc.setMarkdown(text);
        doc.print(&pdf);
    }
    QFile::remove(out);
    if (!QFile::rename(tmp, out)) {
        std::fprintf(stderr, "render_change_history: cannot write %s\n", argv[2]);
        QFile::remove(tmp);
        return 1;
    }
    return 0;
}
