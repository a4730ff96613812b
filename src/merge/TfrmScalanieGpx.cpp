/*
 * Lets the user choose GPS dumps and merge options, then hands both to MergeRun and offers to open
 * the results. Changes flow one way: the directory text rebuilds the sub-directory list, the ticks
 * there and the type and date filters rebuild the file list, and an unlimited listing sets the
 * date pickers. mFilling silences the per-item signal while the sub-directory list changes in
 * bulk, and mRunGuard keeps a second run or a rejection out while one is going. The constructor
 * has to build the form first, then apply the stored settings, and only then connect the handlers
 * that store changes.
 */
#include "merge/TfrmScalanieGpx.h"

#include "merge/CoordinateSystems.h"
#include "merge/DumpListing.h"
#include "ui/GaugeProgress.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace trakvis {

namespace {

// The range 0..1 at value 0 shows an empty bar; with 0..0 Qt would show a moving busy indicator
// before any run.
QProgressBar* makeGauge(QWidget* parent) {
    auto* g = new QProgressBar(parent);
    g->setRange(0, 1);
    g->setValue(0);
    g->setTextVisible(false);
    g->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: rgb(252, 218, 154); }"));
    return g;
}

// The buttons get the ids 0 and 1 in the order of the texts. These ids are what is stored in the
// settings and what SplitFromRadio receives, so reordering the texts would change the meaning of
// stored values.
QButtonGroup* makeRadioGroup(QGroupBox* box) {
    auto* group = new QButtonGroup(box);
    auto* lay = new QVBoxLayout(box);
    int id = 0;
    for (const char* t : {"Oddzielnie", "Łącznie"}) {
        auto* r = new QRadioButton(QString::fromUtf8(t), box);
        group->addButton(r, id++);
        lay->addWidget(r);
    }
    return group;
}

} // namespace

TfrmScalanieGpx::TfrmScalanieGpx(SettingsAccess& settings, OpenResults openResults, const QString& appDir,
                                 gis::UserMessages* messages, QWidget* parent)
    : QDialog(parent), mSettings(settings), mOpenResults(std::move(openResults)),
      mAppDir(WithTrailingSeparator(appDir)), mMessages(messages), mRunGuard(new RunGuard(*this)) {
    // Without a message sink from the caller the dialog makes its own and keeps it in
    // mOwnMessages; mMessages is then only a view of it, so later code needs no null check.
    if (!mMessages) {
        auto boxes = std::make_unique<MessageBoxes>(this);
        boxes->setMessageIcon(QMessageBox::Information);
        mOwnMessages = std::move(boxes);
        mMessages = mOwnMessages.get();
    }
    buildForm();
    // Must follow buildForm, which creates the two buttons.
    mRunGuard->addButtons({bbtnRun, bbtnClose});
    using namespace mergekeys;

    // the first tab; the result box on the default system
    tabs->setCurrentIndex(0);
    // The position in the box doubles as the catalogue index: it is stored as it is and passed to
    // the run as targetSystem, so the texts have to stay in catalogue order.
    cbUkladResult->addItems(CoordinateSystemBoxTexts());
    cbUkladResult->setCurrentIndex(kDefaultSystemIndex);
    // the source directory: its change lists the sub-directories
    deKatalog->setText(mSettings.readString(kSection, kDirPath, mAppDir));
    // Called by hand because textChanged is connected only at the end of the constructor. It also
    // writes the directory back to the settings, now with its separator.
    ListSubdirectories();
    // column counts; the value is stored at creation too
    seDirCol->setValue(ClampColumnCount(mSettings.readInt(kSection, kDirColCount, 1)));
    applyColumns(chlbPodkatalogi, seDirCol->value());
    // Writes back the clamped value, so a stored 14 becomes 10 and a stored 0 becomes 1.
    mSettings.writeInt(kSection, kDirColCount, seDirCol->value());
    seFileCol->setValue(ClampColumnCount(mSettings.readInt(kSection, kFileColCount, 1)));
    applyColumns(lbPliki, seFileCol->value());
    mSettings.writeInt(kSection, kFileColCount, seFileCol->value());
    // the options
    setRadio(rgUser, RadioFromStored(mSettings.readInt(kSection, kScalUser, 0)));
    setRadio(rgData, RadioFromStored(mSettings.readInt(kSection, kScalData, 0)));
    {
        const QSignalBlocker block(cbUkladResult); // reading is no selection change to store
        cbUkladResult->setCurrentIndex(
            SystemFromStored(mSettings.readInt(kSection, kUkladIndex, kDefaultSystemIndex)));
    }
    // the range check box's state, then the file list (fills the pickers)
    dtpOd->setEnabled(chbData->isChecked());
    dtpDo->setEnabled(chbData->isChecked());
    ListDumpFiles();

    // events after creation
    connect(deKatalog, &QLineEdit::textChanged, this, [this] { ListSubdirectories(); });
    connect(seDirCol, &QSpinBox::valueChanged, this, [this](int v) {
        applyColumns(chlbPodkatalogi, v);
        mSettings.writeInt(mergekeys::kSection, mergekeys::kDirColCount, v);
    });
    connect(seFileCol, &QSpinBox::valueChanged, this, [this](int v) {
        applyColumns(lbPliki, v);
        mSettings.writeInt(mergekeys::kSection, mergekeys::kFileColCount, v);
    });
    // idClicked comes from user clicks and not from setChecked, so setRadio can change the buttons
    // without storing anything.
    connect(rgUser, &QButtonGroup::idClicked, this,
            [this](int id) { mSettings.writeInt(mergekeys::kSection, mergekeys::kScalUser, id); });
    connect(rgData, &QButtonGroup::idClicked, this,
            [this](int id) { mSettings.writeInt(mergekeys::kSection, mergekeys::kScalData, id); });
    connect(cbUkladResult, &QComboBox::currentIndexChanged, this,
            [this](int i) { mSettings.writeInt(mergekeys::kSection, mergekeys::kUkladIndex, i); });
}

TfrmScalanieGpx::~TfrmScalanieGpx() = default;

// The QPointer turns null by itself once the dialog is deleted after closing, so the next call
// builds a new one from its own arguments. While an instance still lives it is reused, and the
// arguments of the later call have no effect on it.
void TfrmScalanieGpx::execute(QWidget* parent, SettingsAccess& settings, OpenResults openResults,
                              const QString& appDir, gis::UserMessages* messages) {
    static QPointer<TfrmScalanieGpx> instance; // the dialog's one live instance
    if (!instance) {
        instance = new TfrmScalanieGpx(settings, std::move(openResults), appDir, messages, parent);
        instance->setAttribute(Qt::WA_DeleteOnClose);
    }
    instance->exec();
}

// Creates the controls and connects what refreshes the lists; the connections that store settings
// are left to the constructor. The signals connected here are therefore already live while the
// constructor fills in the stored values.
void TfrmScalanieGpx::buildForm() {
    setWindowTitle(QStringLiteral("Scalanie plików .gpx"));
    auto* top = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    top->addWidget(tabs);

    // --- tab " Dane źródłowe "
    auto* src = new QWidget(tabs);
    auto* sl = new QVBoxLayout(src);
    sl->addWidget(new QLabel(QStringLiteral("Katalog źródłowy: (domyślny ..\\05_Z_GPSa\\)"), src));
    auto* dirRow = new QHBoxLayout;
    deKatalog = new QLineEdit(src);
    deKatalog->setObjectName(QStringLiteral("deKatalog"));
    deKatalogBrowse = new QToolButton(src);
    deKatalogBrowse->setText(QStringLiteral("..."));
    dirRow->addWidget(deKatalog);
    dirRow->addWidget(deKatalogBrowse);
    sl->addLayout(dirRow);
    connect(deKatalogBrowse, &QToolButton::clicked, this, &TfrmScalanieGpx::browseDirectory);

    auto* lists = new QGridLayout;
    chlbPodkatalogi = new QListWidget(src);
    chlbPodkatalogi->setToolTip(QStringLiteral("Lista podkatalogów"));
    lists->addWidget(chlbPodkatalogi, 0, 0);
    auto* selButtons = new QVBoxLayout;
    btnSelZaznacz = new QPushButton(QStringLiteral("Zaznacz wszystkie"), src);
    btnSelOdznacz = new QPushButton(QStringLiteral("Odznacz wszystkie"), src);
    btnSelOdwroc = new QPushButton(QStringLiteral("Odwróć zaznaczenie"), src);
    for (auto* b : {btnSelZaznacz, btnSelOdznacz, btnSelOdwroc}) {
        // Push buttons in a QDialog are auto-default, so Enter in the directory field would
        // otherwise press one of them.
        b->setAutoDefault(false);
        selButtons->addWidget(b);
    }
    auto* dirColRow = new QHBoxLayout;
    dirColRow->addWidget(new QLabel(QStringLiteral("Liczba kolumn:"), src));
    seDirCol = new QSpinBox(src);
    // The same limits as ClampColumnCount; if only one of the two is widened, stored and entered
    // values no longer agree.
    seDirCol->setRange(1, 10);
    dirColRow->addWidget(seDirCol);
    selButtons->addLayout(dirColRow);

    auto* types = new QGroupBox(QStringLiteral("Typy plików: "), src);
    auto* tl = new QVBoxLayout(types);
    cbxTyp1 = new QCheckBox(QStringLiteral("rrrrmmdd.gpx"), types);
    // Fixed on: the user cannot untick it, yet ListDumpFiles reads its state like that of the
    // other type.
    cbxTyp1->setChecked(true);
    cbxTyp1->setEnabled(false);
    cbxTyp2 = new QCheckBox(QStringLiteral("rrrr_mm_dd_SP.gpx"), types);
    tl->addWidget(cbxTyp1);
    tl->addWidget(cbxTyp2);
    selButtons->addWidget(types);

    auto* range = new QGroupBox(QStringLiteral("Zakres daty: "), src);
    auto* rl = new QGridLayout(range);
    const QString shortFormat = QLocale().dateFormat(QLocale::ShortFormat);
    dtpOd = new QDateEdit(range);
    dtpDo = new QDateEdit(range);
    for (auto* d : {dtpOd, dtpDo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(shortFormat);
        d->setEnabled(false);
    }
    rl->addWidget(new QLabel(QStringLiteral("Od:"), range), 0, 0);
    rl->addWidget(dtpOd, 0, 1);
    rl->addWidget(new QLabel(QStringLiteral("Do:"), range), 1, 0);
    rl->addWidget(dtpDo, 1, 1);
    chbData = new QCheckBox(QStringLiteral("Ogranicz do zakresu"), range);
    rl->addWidget(chbData, 2, 0, 1, 2);
    selButtons->addWidget(range);
    selButtons->addStretch();
    lists->addLayout(selButtons, 0, 1);

    lbPliki = new QListWidget(src);
    lists->addWidget(lbPliki, 1, 0);
    auto* fileColRow = new QHBoxLayout;
    fileColRow->addWidget(new QLabel(QStringLiteral("Liczba kolumn:"), src));
    seFileCol = new QSpinBox(src);
    seFileCol->setRange(1, 10);
    fileColRow->addWidget(seFileCol);
    auto* fileSide = new QVBoxLayout;
    fileSide->addLayout(fileColRow);
    fileSide->addStretch();
    lists->addLayout(fileSide, 1, 1);
    lists->setRowStretch(0, 1);
    lists->setRowStretch(1, 1);
    sl->addLayout(lists);
    tabs->addTab(src, QStringLiteral(" Dane źródłowe "));

    // --- tab " Opcje scalania "
    auto* opt = new QWidget(tabs);
    auto* ol = new QVBoxLayout(opt);
    auto* merge = new QGroupBox(QStringLiteral(" Opcje scalania danych"), opt);
    auto* ml = new QHBoxLayout(merge);
    auto* userBox = new QGroupBox(QStringLiteral(" Wykonawcy: "), merge);
    rgUser = makeRadioGroup(userBox);
    auto* dataBox = new QGroupBox(QStringLiteral(" Daty plików: "), merge);
    rgData = makeRadioGroup(dataBox);
    ml->addWidget(userBox);
    ml->addWidget(dataBox);
    ol->addWidget(merge);
    auto* result = new QGroupBox(QStringLiteral(" Dane wynikowe: "), opt);
    auto* rsl = new QVBoxLayout(result);
    chbTransform = new QCheckBox(QStringLiteral("Zmiana odwzorowania"), result);
    // Starts ticked each time the form is built; unlike the system chosen below it, this state is
    // not written to the settings.
    chbTransform->setChecked(true);
    cbUkladResult = new QComboBox(result);
    cbUkladResult->setMaxVisibleItems(20);
    rsl->addWidget(chbTransform);
    rsl->addWidget(cbUkladResult);
    ol->addWidget(result);
    ol->addStretch();
    tabs->addTab(opt, QStringLiteral(" Opcje scalania "));

    // --- run, close and the gauges
    groupGauge = makeGauge(this);
    dumpGauge = makeGauge(this);
    top->addWidget(groupGauge);
    top->addWidget(dumpGauge);
    lbWynik = new QLabel(this);
    lbWynik->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbWynik->setWordWrap(true);
    top->addWidget(lbWynik);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbtnRun = new QPushButton(QStringLiteral("Uruchom"), this);
    bbtnClose = new QPushButton(QStringLiteral("Zamknij"), this);
    // Keeps Enter in the directory field from starting a merge.
    bbtnRun->setAutoDefault(false);
    bbtnClose->setAutoDefault(false);
    buttons->addWidget(bbtnRun);
    buttons->addWidget(bbtnClose);
    top->addLayout(buttons);

    // The filter sits on the viewports because column widths are computed from them, and their
    // resize events go to these child widgets, not to the dialog.
    chlbPodkatalogi->viewport()->installEventFilter(this);
    lbPliki->viewport()->installEventFilter(this);
    // itemChanged also fires when code sets a check state, so bulk changes raise mFilling and list
    // the dumps once at their end.
    connect(chlbPodkatalogi, &QListWidget::itemChanged, this, [this] {
        if (!mFilling) ListDumpFiles();
    });
    connect(btnSelZaznacz, &QPushButton::clicked, this, [this] { setAllChecked(Qt::Checked); });
    connect(btnSelOdznacz, &QPushButton::clicked, this, [this] { setAllChecked(Qt::Unchecked); });
    connect(btnSelOdwroc, &QPushButton::clicked, this, [this] { setAllChecked(Qt::Checked, true); });
    connect(cbxTyp2, &QCheckBox::toggled, this, [this] { ListDumpFiles(); });
    // An unlimited listing leaves the pickers at the earliest and latest dump found, so ticking
    // the box starts from that span. Unticking it relists without the limit and sets them again,
    // dropping the user's dates.
    connect(chbData, &QCheckBox::toggled, this, [this](bool on) {
        dtpOd->setEnabled(on);
        dtpDo->setEnabled(on);
        ListDumpFiles();
    });
    for (auto* d : {dtpOd, dtpDo})
        connect(d, &QDateEdit::dateChanged, this, [this] {
            if (chbData->isChecked()) ListDumpFiles();
        });
    connect(bbtnRun, &QPushButton::clicked, this, &TfrmScalanieGpx::bbtnRunClick);
    connect(bbtnClose, &QPushButton::clicked, this, &QDialog::close);

    resize(640, 520);
    // Subtracting the dialog's own centre turns the screen's centre into a top-left corner: 640 by
    // 520 on a free area of 1920 by 1080 gives 959 - 319 = 640 and 539 - 259 = 280.
    if (const QScreen* s = QGuiApplication::primaryScreen()) // centred on the screen
        move(s->availableGeometry().center() - rect().center());
}

// Both listings and the run take the directory from here, so they agree on its spelling even when
// the typed text lacks the separator.
QString TfrmScalanieGpx::sourceDirectory() const {
    return WithTrailingSeparator(deKatalog->text());
}

// Runs at each change of the text, so also while a path is being typed. New sub-directories start
// ticked, and earlier ticks are lost. The flag is needed because each item already belongs to the
// list when its check state is set; with 30 sub-directories the dumps would otherwise be listed at
// least 30 times.
void TfrmScalanieGpx::ListSubdirectories() {
    mFilling = true;
    chlbPodkatalogi->clear();
    const QString dir = sourceDirectory();
    if (dir.isEmpty()) {
        // The flag has to drop on this early exit too, or later ticks would no longer refresh the
        // file list. The stored directory keeps its former value.
        mFilling = false;
        lbPliki->clear(); // an empty directory text leaves no files to run on
        return;
    }
    // The qualification is needed: inside the class the plain name finds the member function,
    // which takes no argument.
    for (const QString& name : trakvis::ListSubdirectories(dir)) {
        auto* item = new QListWidgetItem(name, chlbPodkatalogi);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    mFilling = false;
    mSettings.writeString(mergekeys::kSection, mergekeys::kDirPath, dir);
    ListDumpFiles();
}

void TfrmScalanieGpx::setAllChecked(Qt::CheckState state, bool invert) {
    mFilling = true;
    for (int i = 0; i < chlbPodkatalogi->count(); ++i) {
        QListWidgetItem* it = chlbPodkatalogi->item(i);
        // With invert set, state is ignored and each item flips on its own: ticked becomes
        // unticked, anything else becomes ticked.
        it->setCheckState(invert ? (it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked) : state);
    }
    mFilling = false;
    ListDumpFiles();
}

// Rebuilds the file list from the current state of the controls, so each handler that changes a
// filter only has to call it. Nothing is kept from the previous list.
void TfrmScalanieGpx::ListDumpFiles() {
    DumpListOptions o;
    o.sourceDir = sourceDirectory();
    for (int i = 0; i < chlbPodkatalogi->count(); ++i)
        if (chlbPodkatalogi->item(i)->checkState() == Qt::Checked)
            o.subdirs << chlbPodkatalogi->item(i)->text();
    o.daily = cbxTyp1->isChecked();
    o.dailySp = cbxTyp2->isChecked();
    o.limitToRange = chbData->isChecked();
    o.from = dtpOd->date();
    o.to = dtpDo->date();
    const DumpList list = o.sourceDir.isEmpty() ? DumpList() : trakvis::ListDumpFiles(o);
    // Replaced together with the entries and handed to the run by bbtnRunClick, so the result can
    // report the directories this listing could not read.
    mUnreadable = list.unreadable;
    lbPliki->clear();
    lbPliki->addItems(list.entries);
    // Only an unlimited listing may move the pickers; under a limit they hold the user's choice.
    // The run takes its period text from them, so daily dumps from 5 January to 20 March 2024 give
    // 20240105_20240320. With no dated dump both fall back to today.
    if (!o.limitToRange) {
        const QDate today = QDate::currentDate();
        const QSignalBlocker b1(dtpOd), b2(dtpDo);
        dtpOd->setDate(list.earliest.isValid() ? list.earliest : today);
        dtpDo->setDate(list.latest.isValid() ? list.latest : today);
    }
}

// MergeRun lets events through, so a click can arrive while a run is going; the first test drops
// it. The options are copied from the controls before the run starts. The start time and thread
// count keep their defaults, meaning now and all cores.
void TfrmScalanieGpx::bbtnRunClick() {
    if (mRunGuard->isRunning()) return;
    MergeOptions o;
    o.sourceDir = sourceDirectory();
    // Takes every listed entry; highlighting rows in the list makes no difference.
    for (int i = 0; i < lbPliki->count(); ++i)
        o.entries << lbPliki->item(i)->text();
    o.from = dtpOd->date();
    o.to = dtpDo->date();
    o.performers = SplitFromRadio(rgUser->checkedId());
    o.dates = SplitFromRadio(rgData->checkedId());
    o.reproject = chbTransform->isChecked();
    // An empty box reports -1, which is replaced by the catalogue's own value for no selection.
    o.targetSystem = cbUkladResult->currentIndex() < 0 ? kNoSystemIndex : cbUkladResult->currentIndex();
    o.io = mIo;
    o.unreadableDirs = mUnreadable;

    auto run = mRunGuard->start();
    GaugeProgress progress(groupGauge, dumpGauge);
    MergeResult r;
    {
        // Events handled during the run may delete the dialog. The pointer is then null and the
        // rest, which uses its members, is skipped.
        QPointer<TfrmScalanieGpx> alive(this);
        r = MergeRun(o, *mMessages, progress);
        if (!alive) return;
    }
    // named in the dialog, so that after "Nie" the results can still be found
    if (r.ran) {
        QString dir = QDir::toNativeSeparators(r.outputDir);
        if (dir.endsWith(QDir::separator())) dir.chop(1);
        lbWynik->setText(QStringLiteral("Katalog wynikowy: ") + dir);
    }
    // Not asked when nothing was chosen or no output directory could be made. After a refusal the
    // dialog stays open for another run.
    if (r.ran && mMessages->askYesNo(QStringLiteral("Informacja"), MergeClosingQuestion())) {
        // Has to come before close(), which ends in reject(), and that does nothing while a run
        // counts as running.
        run.end();
        if (mOpenResults) mOpenResults(r.resultPaths);
        close();
    }
}

// Escape, the close button and the window frame all arrive here, since QDialog's close handling
// calls reject(). Ignoring the call keeps the dialog visible, and a close event is then refused as
// well.
void TfrmScalanieGpx::reject() {
    if (!mRunGuard->isRunning()) QDialog::reject();
}

// Column widths are fixed pixel values, so they have to be worked out again for each new size.
void TfrmScalanieGpx::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    applyColumns(chlbPodkatalogi, seDirCol->value());
    applyColumns(lbPliki, seFileCol->value());
}

bool TfrmScalanieGpx::eventFilter(QObject* watched, QEvent* e) {
    // column widths follow the viewport's own size, known only once it has been laid out
    if (e->type() == QEvent::Resize) {
        if (watched == chlbPodkatalogi->viewport())
            applyColumns(chlbPodkatalogi, seDirCol->value());
        else if (watched == lbPliki->viewport())
            applyColumns(lbPliki, seFileCol->value());
    }
    // The event is passed on, not swallowed, so the viewport still handles its own resize.
    return QDialog::eventFilter(watched, e);
}

void TfrmScalanieGpx::applyColumns(QListWidget* list, int value) {
    // the list's column property is value - 1: 0 is one ordinary vertical
    // list, n > 0 shows n columns side by side and scrolls sideways
    const int columns = value - 1;
    list->setProperty("columns", columns);
    if (columns <= 0) {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        // An invalid size switches the grid off, clearing cells left from an earlier multi-column
        // setting.
        list->setGridSize(QSize());
        return;
    }
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    // A value of 4 gives 3 columns, so a viewport 600 pixels wide gets cells of 200. The floor of
    // 20 keeps cells usable when the viewport is very narrow: 30 / 3 would give 10.
    const int w = std::max(20, list->viewport()->width() / columns);
    list->setGridSize(QSize(w, list->fontMetrics().height() + 4));
}

void TfrmScalanieGpx::setRadio(QButtonGroup* group, int index) {
    if (index < 0) { // no selection
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // while all are cleared and then restored.
        group->setExclusive(false);
        for (auto* b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
        return;
    }
    // An index with no button yields null and leaves the selection unchanged.
    if (auto* b = group->button(index)) b->setChecked(true);
}

void TfrmScalanieGpx::browseDirectory() {
    const QString d =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Katalog źródłowy"), deKatalog->text());
    // A cancelled dialog returns an empty string; the current directory then stays.
    if (d.isEmpty()) return;
    // Setting a different text fires textChanged, which relists the sub-directories and stores the
    // path, so no further call is needed.
    deKatalog->setText(WithTrailingSeparator(QDir::toNativeSeparators(d)));
}

} // namespace trakvis
