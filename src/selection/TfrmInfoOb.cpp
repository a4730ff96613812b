/*
 * Builds a two-tab window in code and refills it for each shape it is given. instance() creates
 * the window or returns the existing one; ShowObjectInfo then takes rows and geometry lines from
 * the object info functions, replaces the old contents and brings the window forward.
 */
#include "selection/TfrmInfoOb.h"

#include "gis/VectorLayer.h"
#include "selection/ObjectInfo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace trakvis {

TfrmInfoOb::TfrmInfoOb(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmInfoOb"));
    setWindowTitle(QStringLiteral("Informacja"));
    resize(339, 370);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    mTabs = new QTabWidget(this);
    mTabs->setDocumentMode(true);
    mGrid = new QTableWidget(0, 3, mTabs);
    mGrid->setObjectName(QStringLiteral("stgEditedPart"));
    mGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Pole"), QStringLiteral("Wartość"), QStringLiteral("Typ")});
    mGrid->verticalHeader()->hide();
    mGrid->verticalHeader()->setDefaultSectionSize(16);
    // The style's own minimum could otherwise keep rows taller than the 16 pixels set above.
    mGrid->verticalHeader()->setMinimumSectionSize(16);
    mGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    mGrid->setColumnWidth(0, 75);
    mGrid->setColumnWidth(1, 105);
    mGrid->setColumnWidth(2, 85);
    mGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTabs->addTab(mGrid, QStringLiteral("Dane opisowe"));
    mMemo = new QPlainTextEdit(mTabs);
    mMemo->setObjectName(QStringLiteral("Memo1"));
    mMemo->setReadOnly(true);
    mMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mTabs->addTab(mMemo, QStringLiteral("Geometria"));
    root->addWidget(mTabs, 1);
    auto* strip = new QHBoxLayout;
    strip->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // Hiding rather than closing by deletion keeps the window and its column widths for the next
    // object.
    connect(ok, &QPushButton::clicked, this, &QDialog::hide);
    strip->addWidget(ok);
    root->addLayout(strip);
}

TfrmInfoOb* TfrmInfoOb::instance(QWidget* parent) {
    // sInstance is a QPointer, so it turns null when the owner destroys the window, and the next
    // call builds a new one. While a window exists, `parent` has no effect.
    if (!sInstance) sInstance = new TfrmInfoOb(parent ? parent : sOwner.data());
    return sInstance;
}

void TfrmInfoOb::ShowObjectInfo(const gis::Shape& shape) {
    // An empty handle leaves the window and its contents as they were.
    if (!shape) return;
    setWindowTitle(objectInfoCaption(shape));
    mLayer = shape.layer();
    mIndex = shape.index();
    const std::vector<InfoRow> rows = objectInfoRows(shape);
    // Deletes the old cell items but keeps the column headers. The table owns the items set below.
    mGrid->clearContents();
    mGrid->setRowCount(int(rows.size()) + 1); // a trailing empty row
    for (int r = 0; r < int(rows.size()); ++r) {
        const InfoRow& row = rows[std::size_t(r)];
        mGrid->setItem(r, 0, new QTableWidgetItem(row.field));
        mGrid->setItem(r, 1, new QTableWidgetItem(row.value));
        mGrid->setItem(r, 2, new QTableWidgetItem(row.type));
    }
    // With 3 attribute rows the table has 4, and this is index 3, filled with blank items.
    const int last = mGrid->rowCount() - 1;
    for (int c = 0; c < 3; ++c)
        mGrid->setItem(last, c, new QTableWidgetItem(QString()));
    mMemo->setPlainText(objectGeometryLines(shape).join(QLatin1Char('\n')));
    show();
    // The window may already be open behind others, in which case show() alone does not bring it
    // up.
    raise();
}

} // namespace trakvis
