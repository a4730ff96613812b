/*
 * Assembles the main window and routes what happens in it. The constructor prepares settings,
 * messages and texts, then builds the actions, panels, tool bar and menus; wireActions creates the
 * navigator and the layer manager, whose hooks are lambdas calling back into this window, and
 * connects viewer, legend and actions to them. Arrow keys and Esc are caught by an
 * application-wide event filter and turned into actions. Tool and map changes come back through
 * updateActions, which derives enabling and check marks afresh. The first activation can maximise
 * the window and show the start-up chooser.
 */
#include "app/TfrmTrakvis.h"

#include "app/AttributeTablePanel.h"
#include "app/DkTrans.h"
#include "app/FileChooser.h"
#include "app/LayerManager.h"
#include "app/MapNavigator.h"
#include "app/MapThemeActions.h"
#include "app/Measuring.h"
#include "app/NewLayerLook.h"
#include "app/ProjectOpening.h"
#include "app/ShellRules.h"
#include "app/TfrmDlgStartup.h"
#include "gis/GisTexts.h"
#include "gis/ProjectFile.h"
#include "gisui/DirectionArrows.h"
#include "gisui/LayerPropertiesDialog.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"
#include "ui/AppSettings.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace trakvis {

using app::ToolMode;

namespace {

// Separators are made native before the test, so it compares like with like: on Windows C:/Trakvis
// becomes C:\Trakvis\, while a drive root that already ends in a backslash gets no second one.
QString executableDir() {
    QString d = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (!d.endsWith(QDir::separator())) d += QDir::separator();
    return d;
}

// Arrows on the numeric keypad carry KeypadModifier, which is masked out so they count too. With
// Shift, Ctrl or Alt held the key is refused and stays with the focused control, for instance to
// select text in the scale box.
bool isShellKey(const QKeyEvent* k) {
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) return false;
    switch (k->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

} // namespace

// The order matters. Messages must exist before loadGisTexts can report a failure, the texts
// before buildPanels hands them to the legend, the actions before the tool bar and menus place
// them, and the panels before wireActions binds hooks to them. The application-wide filter goes in
// last, when what it calls exists.
TfrmTrakvis::TfrmTrakvis(Options options) : QMainWindow(nullptr), mOptions(std::move(options)) {
    setObjectName(QStringLiteral("frmTrakvis"));
    // The application's title follows the window's caption.
    mStartupChooserShown = false;
    setWindowTitle(QStringLiteral("Tolvena - Trakvis :: ver. 1.0.9"));
    mAppTitle = windowTitle();
    SetApplicationTitle(mAppTitle);
    // The program's directory, where Config.ini lives when the program may write there.
    mAppDir = mOptions.appDir.isEmpty() ? executableDir() : QDir::toNativeSeparators(mOptions.appDir);
    if (!mAppDir.endsWith(QDir::separator())) mAppDir += QDir::separator();
    mOwnFileDirs = mOptions.writableDirectory ? programFileDirs(mAppDir, mOptions.writableDirectory)
                                              : programFileDirs(mAppDir);
    // configPath() reads mOwnFileDirs, so the directories have to be settled first.
    mSettings = std::make_unique<trakvis::AppSettings>(configPath(), mAppDir);

    // Injected objects stay the caller's and are kept as raw pointers, so they must outlive the
    // window. The owning members are filled only when nothing was injected; the rest of the class
    // uses mMessages and mFiles either way.
    if (mOptions.messages) {
        mMessages = mOptions.messages;
    } else {
        mOwnMessages = std::make_unique<MessageBoxes>(this, mAppTitle);
        mMessages = mOwnMessages.get();
    }
    if (mOptions.fileChooser) {
        mFiles = mOptions.fileChooser;
    } else {
        mOwnFiles = std::make_unique<app::DialogFileChooser>();
        mFiles = mOwnFiles.get();
    }
    // The cursors are registered by mCursors; then the GIS layer's texts.
    loadGisTexts();

    resize(815, 586);
    setMinimumSize(668, 500);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    mActions = new app::ShellActions(this, mImageListGis, *mMessages);
    buildPanels();
    buildToolBar();
    buildMenus();
    buildPopupMenu();
    wireActions();
    qApp->installEventFilter(this);
    updateActions();
}

TfrmTrakvis::~TfrmTrakvis() {
    // Taken off first, so events sent while the widgets are being torn down no longer reach
    // eventFilter.
    qApp->removeEventFilter(this);
    // The chooser is created without a parent, so no one else frees it if it is still open. If it
    // was closed before, the QPointer is already null.
    if (mStartup) delete mStartup.data();
    // The viewer and legend observe the model; let them go first.
    delete mGisLegend;
    // Left to the QWidget base destructor, the viewer would be deleted after the members, when
    // mModel is already gone.
    delete mGis; // with the measuring and the arrows
    // Both pointers would dangle now; updateActions and escape test them for null.
    mMeasuring = nullptr;
    mArrows = nullptr;
}

// The name is simply appended, here and in logPath, so both directories must end with a separator.
// They are separate fields and may point to different places.
QString TfrmTrakvis::configPath() const {
    return mOwnFileDirs.settings + QStringLiteral("Config.ini");
}

QString TfrmTrakvis::logPath() const {
    return mOwnFileDirs.log + QStringLiteral("trans.log");
}

// A failed load is reported but does not stop the start-up: mTexts is set in either case, so
// gisTexts() and the pointer given to the legend stay valid.
void TfrmTrakvis::loadGisTexts() {
    mTexts = std::make_unique<gis::GisTexts>();
    if (const gis::Result<void> loaded = mTexts->load(app::dkTransLines(), logPath()); !loaded.ok())
        mMessages->showError(loaded.message());
}

void TfrmTrakvis::buildPanels() {
    auto* panel1 = new QSplitter(Qt::Horizontal, this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setHandleWidth(5); // easy to grab
    // Keeps either side from being dragged down to nothing.
    panel1->setChildrenCollapsible(false);

    mGisLegend = new gis::Legend(panel1);
    mGisLegend->setObjectName(QStringLiteral("GisLegend"));
    mGisLegend->setToolTip(QStringLiteral("Legenda - dodatkowe narzędzia w menu kontekstowym"));
    mGisLegend->setModel(&mModel);
    mGisLegend->setTexts(mTexts.get());
    mGisLegend->setContextMenuPolicy(Qt::CustomContextMenu);

    mGis = new gis::MapViewer(panel1);
    mGis->setObjectName(QStringLiteral("Gis"));
    mGis->setToolTip(QStringLiteral("Okno mapy"));
    mGis->setModel(&mModel);

    panel1->addWidget(mGisLegend);
    panel1->addWidget(mGis);
    // Extra width goes to the map when the window grows, and the legend keeps roughly its starting
    // 208 pixels.
    panel1->setStretchFactor(0, 0);
    panel1->setStretchFactor(1, 1);
    panel1->setSizes({208, 604});
    setCentralWidget(panel1);

    // The attribute table panel; AttributeTablePanel fills it.
    mTabela = new QDockWidget(QStringLiteral("Tabela"), this);
    mTabela->setObjectName(QStringLiteral("TBXdpTabela"));
    mTabela->setMinimumSize(200, 80);
    mTabela->setAllowedAreas(Qt::BottomDockWidgetArea);
    addDockWidget(Qt::BottomDockWidgetArea, mTabela);
    mTabela->hide();

    // Panel2: the status panels, then "Skala 1 : " and the scale box.
    auto* sbar = new QStatusBar(this);
    sbar->setObjectName(QStringLiteral("Panel2"));
    sbar->setSizeGripEnabled(false);
    sbar->setFixedHeight(23);
    auto* sbarMain = new QWidget(sbar);
    sbarMain->setObjectName(QStringLiteral("sbarMain"));
    // 670 pixels when there is room; in a narrower window the panels are cut
    // off at the right rather than pushing the scale box out of sight.
    sbarMain->setMinimumWidth(200);
    sbarMain->setMaximumWidth(670);
    sbarMain->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* lay = new QHBoxLayout(sbarMain);
    // The layout sets no limits of its own, so the 200 to 670 pixels given to sbarMain are what
    // counts.
    lay->setSizeConstraint(QLayout::SetNoConstraint);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    const int widths[3] = {200, 400, 150};
    for (int i = 0; i < 3; ++i) {
        mPanels[i] = new QLabel(sbarMain);
        mPanels[i]->setFrameShape(QFrame::Panel);
        mPanels[i]->setFrameShadow(QFrame::Sunken);
        // The first two panels have equal minimum and maximum and so a fixed width; the third
        // takes what is left. At 670 pixels that is 670 - 200 - 400 - 2 * 2 = 66 of its possible
        // 150.
        mPanels[i]->setMinimumWidth(i == 2 ? 0 : widths[i]);
        mPanels[i]->setMaximumWidth(widths[i]);
        lay->addWidget(mPanels[i], i == 2 ? 1 : 0);
    }
    // Panel 0 gets the coordinates and panel 1 the layer choice, through the hooks set in
    // wireActions.
    mPanels[1]->setText(app::LayerManager::initialChoiceText());
    sbar->addWidget(sbarMain);

    mLbScala = new QLabel(QStringLiteral("Skala 1 : "), sbar);
    mLbScala->setObjectName(QStringLiteral("lbScala"));
    mLbScala->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mCbScala = new QComboBox(sbar);
    mCbScala->setObjectName(QStringLiteral("cbScala"));
    mCbScala->setEditable(true);
    mCbScala->setInsertPolicy(QComboBox::NoInsert);
    mCbScala->setToolTip(QStringLiteral("Ustaw skalę "));
    mCbScala->addItems({"5000", "10000", "20000", "25000", "50000"});
    // addItems makes the first entry current, so without this the box would show 5000 before any
    // map is loaded.
    mCbScala->setCurrentIndex(-1);
    mCbScala->setEditText(QString());
    mCbScala->setMinimumWidth(100);
    mCbScala->lineEdit()->installEventFilter(this);
    // pasted text too: digits only
    mCbScala->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), mCbScala));
    sbar->addPermanentWidget(mLbScala);
    sbar->addPermanentWidget(mCbScala);
    setStatusBar(sbar);
}

void TfrmTrakvis::buildToolBar() {
    mToolBar = addToolBar(QStringLiteral("ToolBar1"));
    mToolBar->setObjectName(QStringLiteral("ToolBar1"));
    mToolBar->setMovable(false);
    mToolBar->setIconSize(QSize(16, 16)); // buttons about 23 pixels high
    mToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (const app::LayoutItem& item : app::toolBarLayout()) {
        // An empty layout item stands for a separator.
        if (!item) {
            mToolBar->addSeparator();
            continue;
        }
        QAction* a = mActions->action(*item);
        if (*item == ActionId::acZoomPan) {
            // A plain button with no hint, although the action carries a check mark.
            auto* b = new QToolButton(mToolBar);
            b->setObjectName(QStringLiteral("tbZoomPan"));
            b->setIcon(a->icon());
            b->setAutoRaise(true);
            // A button not made from the action follows nothing by itself, so clicks and the
            // enabled state are forwarded by hand. The state is also copied once, because
            // enabledChanged reports only later changes.
            connect(b, &QToolButton::clicked, a, &QAction::trigger);
            connect(a, &QAction::enabledChanged, b, &QWidget::setEnabled);
            b->setEnabled(a->isEnabled());
            mToolBar->addWidget(b);
            continue;
        }
        mToolBar->addAction(a);
        // eventFilter swallows the ToolTip events of this button.
        if (*item == ActionId::acZoomPrev)
            if (QWidget* w = mToolBar->widgetForAction(a)) w->installEventFilter(this); // no hint
    }
}

// Menus, tool bar and popup share the same QAction objects, so a state set once in updateActions
// shows in all of them. The change history item is created here, outside ShellActions, and
// updateActions does not touch it.
void TfrmTrakvis::buildMenus() {
    for (const app::MenuDef& m : app::mainMenuLayout()) {
        QMenu* menu = menuBar()->addMenu(m.title);
        menu->setToolTipsVisible(false);
        for (const app::LayoutItem& item : m.items) {
            if (!item)
                menu->addSeparator();
            else
                menu->addAction(mActions->action(*item));
        }
    }
    QMenu* help = menuBar()->addMenu(QStringLiteral("Pomoc"));
    QAction* history = help->addAction(QStringLiteral("Historia zmian .pdf"));
    history->setObjectName(QStringLiteral("Historiazmian1"));
    connect(history, &QAction::triggered, this, &TfrmTrakvis::openChangeHistory);
}

void TfrmTrakvis::buildPopupMenu() {
    mPopup = new QMenu(this);
    mPopup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* remove = mPopup->addAction(mImageListGis.icon(6), QStringLiteral("Usuń warstwę"));
    remove->setObjectName(QStringLiteral("UsunWarstwe"));
    // mLayers does not exist yet; the lambda reads the member when the item is clicked, by which
    // time wireActions has filled it.
    connect(remove, &QAction::triggered, this, [this] { mLayers->removeChosenLayer(); });
    mPopup->addAction(mActions->action(ActionId::acTabela));
    mPopup->addSeparator();
    mPopup->addAction(mActions->action(ActionId::acSelInvSel));
    mPopup->addAction(mActions->action(ActionId::acSaveSel));
    mPopup->addSeparator();
    mPopup->addAction(mActions->action(ActionId::acZoomLayer));
    mPopup->addAction(mActions->action(ActionId::acZoomSelected));
    mPopup->addSeparator();
    mPopup->addAction(mActions->action(ActionId::acTematUser));
    mPopup->addAction(mActions->action(ActionId::acTematData));
    mPopup->addAction(mActions->action(ActionId::acTematUD));
    mPopup->addSeparator();
    QAction* props = mPopup->addAction(QStringLiteral("Właściwości"));
    props->setObjectName(QStringLiteral("Wasciwosci"));
    connect(props, &QAction::triggered, this, [this] { mLayers->showChosenLayerProperties(); });
    mPopup->addAction(mActions->action(ActionId::acSaveLayerConf));

    // The signal gives a position inside the widget while popup() wants a global one, so each
    // connection remembers its own widget for the conversion.
    auto popupAt = [this](QWidget* w) {
        return [this, w](const QPoint& pos) { mPopup->popup(w->mapToGlobal(pos)); };
    };
    connect(mGisLegend, &QWidget::customContextMenuRequested, this, popupAt(mGisLegend));
    // Found by object name, as no member keeps it. Renaming it in buildPanels would give null here
    // and the connection would fail.
    QWidget* sbarMain = statusBar()->findChild<QWidget*>(QStringLiteral("sbarMain"));
    connect(sbarMain, &QWidget::customContextMenuRequested, this, popupAt(sbarMain));
}

// The hooks capture this and look the members up when called, so they may name mTable and
// mMeasuring, which wireMapTools creates further down. No hook that uses these two may run before
// that.
void TfrmTrakvis::wireActions() {
    app::MapNavigator::Hooks nav;
    nav.currentLayer = [this] { return currentLayer(); };
    nav.legendChosenLayer = [this] { return mGisLegend->chosenLayer(); };
    nav.setCoordinateText = [this](const QString& t) { mPanels[0]->setText(t); };
    // mExt is read at each call, so a dialog plugged in after construction takes effect at once.
    // Until then the user gets the not-ready text.
    nav.showObjectInfo = [this](const gis::Shape& s) {
        if (mExt.showObjectInfo)
            mExt.showObjectInfo(s);
        else
            mMessages->showMessage(app::ShellActions::notReadyText());
    };
    nav.measuringPress = [this] { mMeasuring->press(); };
    nav.toolChanged = [this] { updateActions(); };
    // showInformation is called on the window's own MessageBoxes; injected messages receive the
    // text through showMessage instead.
    nav.showInformation = [this](const QString& t) {
        if (mOwnMessages)
            mOwnMessages->showInformation(t);
        else
            mMessages->showMessage(t);
    };
    mNavigator =
        std::make_unique<app::MapNavigator>(*mGis, mModel, *mMessages, mCursors, *mCbScala, std::move(nav));

    app::LayerManager::Hooks lh;
    lh.dirOpen = [this] { return readDirOpen(); };
    lh.setDirOpen = [this](const QString& d) { writeDirOpen(d); };
    lh.zoomToFullExtent = [this] {
        mNavigator->showFullExtent();
        mGisLegend->update();
    };
    lh.setChoiceText = [this](const QString& t) { mPanels[1]->setText(t); };
    lh.clearTable = [this] { mTable->clear(); };
    lh.refillTable = [this](gis::VectorLayer* l) { mTable->refill(l); };
    lh.resetTableCaption = [this] { mTabela->setWindowTitle(QStringLiteral("Tabela")); };
    lh.legendChosenLayer = [this] { return mGisLegend->chosenLayer(); };
    lh.showProperties = [this](gis::VectorLayer* l) {
        gis::LayerPropertiesDialog::edit(l, &mModel, mTexts.get(), this);
        mGisLegend->refresh();
    };
    // The readers are passed as a function, so layerReaders() runs when the manager asks for them
    // and not during wiring.
    mLayers = std::make_unique<app::LayerManager>(this, mModel, *mMessages, *mFiles, std::move(lh),
                                                  [this] { return layerReaders(); });

    // Viewer and legend events.
    connect(
        mGis, &gis::MapViewer::mouseMoved, this,
        [this](const gis::Point& p, Qt::MouseButtons, Qt::KeyboardModifiers) { mNavigator->mouseMoved(p); });
    connect(mGis, &gis::MapViewer::mousePressed, this,
            [this](const gis::Point& p, Qt::MouseButton b, Qt::KeyboardModifiers m) {
                // The pressed button is merged into the global state so that the set is sure to
                // contain it. A left press while the right button is held arrives as both.
                mNavigator->mousePressed(p, b, QGuiApplication::mouseButtons() | b, m);
            });
    connect(
        mGis, &gis::MapViewer::mouseReleased, this,
        [this](const gis::Point&, Qt::MouseButton, Qt::KeyboardModifiers) { mNavigator->mouseReleased(); });
    connect(mGis, &gis::MapViewer::wheelTurned, this,
            [this](QPointF px, int delta, Qt::KeyboardModifiers m) { mNavigator->wheel(px, delta, m); });
    connect(mGis, &gis::MapViewer::zoomChanged, this, [this] { mNavigator->zoomChanged(); });
    connect(mGisLegend, &gis::Legend::layerChosen, this,
            [this](gis::VectorLayer* l) { mLayers->legendLayerSelected(l); });
    connect(mGisLegend, &gis::Legend::propertiesRequested, this, [this](gis::VectorLayer* l) {
        if (l) gis::LayerPropertiesDialog::edit(l, &mModel, mTexts.get(), this);
    });
    // activated fires only on a user's pick, so text or an index set by the program does not apply
    // the scale again.
    connect(mCbScala, &QComboBox::activated, this, [this](int) { mNavigator->applyScaleBox(); });

    // The map's contents decide the enabling.
    connect(&mModel, &gis::MapModel::layerAdded, this, &TfrmTrakvis::updateActions);
    connect(&mModel, &gis::MapModel::layerRemoved, this, &TfrmTrakvis::updateActions);
    connect(&mModel, &gis::MapModel::layerChanged, this, &TfrmTrakvis::updateActions);

    app::ShellActions& a = *mActions;
    // Builds a handler that only switches the tool. Ruler and area are wired in wireMapTools,
    // because they must also start a measurement.
    auto tool = [this](ToolMode m) { return [this, m] { mNavigator->setTool(m); }; };
    a.setHandler(ActionId::acOpen, [this] { mLayers->openLayers(); });
    a.setHandler(ActionId::acClose, [this] { close(); });
    a.setHandler(ActionId::acMapClear, [this] { mLayers->removeAllLayers(); });
    a.setHandler(ActionId::acSelWskaz, tool(ToolMode::Select));
    a.setHandler(ActionId::acZoomRect, tool(ToolMode::ZoomRect));
    a.setHandler(ActionId::acZoomPan, tool(ToolMode::Pan));
    a.setHandler(ActionId::acZoomEx, tool(ToolMode::SmoothZoom));
    a.setHandler(ActionId::acInfoOb, tool(ToolMode::Info));
    a.setHandler(ActionId::acZoomPlus, [this] { mNavigator->zoomPlus(); });
    a.setHandler(ActionId::acZoomMinus, [this] { mNavigator->zoomMinus(); });
    a.setHandler(ActionId::acZoomAll, [this] { zoomAll(); });
    a.setHandler(ActionId::acZoomLayer, [this] { mNavigator->zoomLayer(); });
    a.setHandler(ActionId::acZoomSelected, [this] { mNavigator->zoomSelected(); });
    a.setHandler(ActionId::acZoomPrev, [this] { mNavigator->zoomPrev(); });
    a.setHandler(ActionId::acKeyLeft, [this] { mNavigator->arrowKey(-1, 0); });
    a.setHandler(ActionId::acKeyRight, [this] { mNavigator->arrowKey(1, 0); });
    a.setHandler(ActionId::acKeyUp, [this] { mNavigator->arrowKey(0, -1); });
    a.setHandler(ActionId::acKeyDown, [this] { mNavigator->arrowKey(0, 1); });
    a.setHandler(ActionId::acSelClearSel, [this] { mNavigator->clearSelection(); });
    a.setHandler(ActionId::acSelInvSel, [this] { mNavigator->invertSelection(); });
    a.setHandler(ActionId::acKeyEscPress, [this] { escape(); });
    // Needs the navigator, the layer manager and the actions made above.
    wireMapTools();
    MapThemeActions::Context theme;
    theme.window = this;
    theme.map = &mModel;
    theme.viewer = mGis;
    theme.legend = mGisLegend;
    theme.messages = mMessages;
    theme.files = mFiles;
    theme.settings = mSettings.get();
    theme.appDir = mAppDir;
    // A callback and not a pointer, since the current layer changes while the window lives.
    theme.currentLayer = [this] { return currentLayer(); };
    mTheme = new MapThemeActions(std::move(theme), *mActions);
}

app::LayerReaders TfrmTrakvis::layerReaders() {
    // Layers without a settings file get a colour of their own.
    app::LayerReaders r = app::defaultLayerReaders();
    r.openLayer = withNewLayerLook(r.openLayer, mModel);
    // Captures a copy of openLayer after it was wrapped, so layers that come in through a project
    // get the same new-layer look as those opened singly. Swapping the two steps would lose that.
    r.openProject = [open = r.openLayer](const QString& path, gis::MapModel& map) {
        return gis::openProjectInto(path, map, open);
    };
    return r;
}

QString TfrmTrakvis::readDirOpen() const {
    return mSettings->dirOpen();
}

// A failed write is shown and nothing more; the caller is not told and carries on.
void TfrmTrakvis::writeDirOpen(const QString& dir) {
    if (const gis::Result<void> written = mSettings->setDirOpen(dir); !written.ok())
        mMessages->showError(written.message());
}

// Null as long as wireActions has not made the layer manager; afterwards the manager's answer is
// passed on unchanged.
gis::VectorLayer* TfrmTrakvis::currentLayer() const {
    return mLayers ? mLayers->currentLayer() : nullptr;
}

void TfrmTrakvis::zoomAll() {
    mNavigator->zoomAll();
}

// A panel number outside 0 to 2 gives an empty string.
QString TfrmTrakvis::statusText(int panel) const {
    return panel >= 0 && panel < 3 ? mPanels[panel]->text() : QString();
}

void TfrmTrakvis::updateActions() {
    // Emptiness and tool mode both come from the navigator, so there is nothing to derive before
    // it exists.
    if (!mNavigator) return;
    mActions->updateEnabling(mNavigator->mapIsEmpty());
    const ToolMode t = mNavigator->toolMode();
    app::ShellActions& a = *mActions;
    // The marks follow the navigator's mode and not the click, so at most one of the seven tools
    // is checked at a time.
    a.setChecked(ActionId::acSelWskaz, t == ToolMode::Select);
    a.setChecked(ActionId::acZoomRect, t == ToolMode::ZoomRect);
    a.setChecked(ActionId::acZoomPan, t == ToolMode::Pan);
    a.setChecked(ActionId::acInfoOb, t == ToolMode::Info);
    a.setChecked(ActionId::acZoomEx, t == ToolMode::SmoothZoom);
    a.setChecked(ActionId::acToolRulerNew, t == ToolMode::Ruler);
    a.setChecked(ActionId::acToolAreaNew, t == ToolMode::Area);
    // Independent of the tool mode. The null test covers the time between creating the navigator
    // and creating the arrows.
    a.setChecked(ActionId::acDrawDirection, mArrows && mArrows->isOn());
}

void TfrmTrakvis::wireMapTools() {
    mTable = std::make_unique<trakvis::AttributeTablePanel>(*mTabela, *mGis, mModel, *mMessages,
                                                            [this] { return currentLayer(); });
    trakvis::Measuring::Hooks mh;
    mh.lastMapPoint = [this] { return mNavigator->lastMapPoint(); };
    // Measuring is told about the active tool by the navigator, which keeps the mode in one place.
    mh.measuring = [this] {
        const ToolMode t = mNavigator->toolMode();
        return t == ToolMode::Area || t == ToolMode::Ruler;
    };
    // Ending goes through the Esc action and so through escape(), which calls mMeasuring->end().
    // That method must therefore cope with being called again from inside its own ending.
    mh.endTool = [this] { mActions->action(ActionId::acKeyEscPress)->trigger(); };
    mMeasuring = new trakvis::Measuring(*mGis, mModel, std::move(mh));
    mArrows = new gis::DirectionArrows(*mGis);

    app::ShellActions& a = *mActions;
    a.setHandler(ActionId::acTabela, [this] { mTable->open(currentLayer()); });
    // The tool is set before start(), because the measuring hook answers from the navigator's mode
    // and would still say no in the other order. The ruler below follows the same order.
    a.setHandler(ActionId::acToolAreaNew, [this] {
        mNavigator->setTool(ToolMode::Area);
        mMeasuring->start(trakvis::Measuring::Kind::Area);
    });
    a.setHandler(ActionId::acToolRulerNew, [this] {
        mNavigator->setTool(ToolMode::Ruler);
        mMeasuring->start(trakvis::Measuring::Kind::Ruler);
    });
    a.setHandler(ActionId::acDrawDirection, [this] {
        mArrows->setOn(!mArrows->isOn());
        // The arrows are switched without the navigator, so no toolChanged call would bring their
        // check mark up to date.
        updateActions();
    });
}

// Ends the measurement first, then returns to the select tool by way of its action, and finally
// asks the map to repaint.
void TfrmTrakvis::escape() {
    if (mMeasuring) mMeasuring->end();
    mActions->action(ActionId::acSelWskaz)->trigger();
    mGis->update();
}

void TfrmTrakvis::openChangeHistory() {
    mTheme->openChangeHistory();
}

// Maximises before showing the chooser. The modality has to be set before show() to take effect,
// and show() returns at once, so the main event loop keeps running with the other windows blocked.
void TfrmTrakvis::firstActivation() {
    showMaximized();
    if (!mStartup)
        mStartup =
            new TfrmDlgStartup(mActions->action(ActionId::acScalaj), mActions->action(ActionId::acOpen));
    mStartup->setWindowModality(Qt::ApplicationModal);
    mStartup->show();
    mStartup->activateWindow();
    mStartupChooserShown = true;
}

bool TfrmTrakvis::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        if (!mStartupChooserShown && mOptions.startupChooser) {
            // Set before the timer fires, so a second activation in between does not queue another
            // chooser.
            mStartupChooserShown = true;
            // Waits until the activation event is finished, since maximising and opening a window
            // inside its handler would bring further activation changes. With this as context the
            // call is dropped if the window is destroyed first.
            QTimer::singleShot(0, this, [this] { firstActivation(); });
        }
        // Runs on every activation, so coming back from another window puts the focus on the
        // legend and not on the control that had it before.
        mGisLegend->setFocus();
    }
    return QMainWindow::event(e);
}

// Installed on the application, so events of all its objects pass here, including other windows
// and objects that are not widgets. Returning true consumes an event; what is not claimed goes on
// to the base class.
bool TfrmTrakvis::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // Arrows and Esc belong to the whole window: whichever control has the
        // focus, they run their action. Claiming the override delivers the key
        // press here instead of to the shortcut map.
        auto* w = qobject_cast<QWidget*>(watched);
        auto* k = static_cast<QKeyEvent*>(e);
        // Keys in other windows are left alone. Dialogs keep their arrows and Esc, and so does the
        // drop-down list of the scale box, which is a window of its own.
        if (w && w->window() == this && isShellKey(k)) {
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept();
            } else {
                using enum ActionId;
                for (ActionId id : {acKeyLeft, acKeyRight, acKeyUp, acKeyDown, acKeyEscPress}) {
                    QAction* a = mActions->action(id);
                    // The action is found by its shortcut, not by a key table. A disabled action
                    // ignores the trigger, but the key is consumed all the same, as it is when no
                    // shortcut matches.
                    if (a->shortcut() == QKeySequence(k->key())) {
                        a->trigger();
                        break;
                    }
                }
                // The map also hears Esc: it drops a gesture or an edit in progress.
                if (watched == mGis && k->key() == Qt::Key_Escape) return false;
            }
            return true;
        }
        // Keys reach the box itself (it has the focus), which hands them to its
        // line edit without the event filters, so both are watched.
        if (e->type() == QEvent::KeyPress && (watched == mCbScala || watched == mCbScala->lineEdit())) {
            // Plain arrows and Esc never get this far, so they act on the map even while a scale
            // is being typed. Enter applies the scale and is consumed.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                mNavigator->applyScaleBox();
                return true;
            }
            // A refused character is dropped before the box sees it; pasted text does not come
            // this way and is left to the validator.
            if (!app::scaleBoxAcceptsKey(k->text())) return true;
        }
        break;
    }
    case QEvent::ToolTip:
        // Only direct children of the tool bar are looked at, and of these only the acZoomPrev
        // button has its hint suppressed.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->parent() == mToolBar) {
            QAction* prev = mActions->action(ActionId::acZoomPrev);
            if (mToolBar->widgetForAction(prev) == w) return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, e);
}

// Gets the wheel events the child widgets did not accept. The position is converted from global
// coordinates because the event may have started over another widget: above the legend, left of
// the map, x comes out negative. When the navigator returns false the event is ignored and may
// travel on.
void TfrmTrakvis::wheelEvent(QWheelEvent* e) {
    // The wheel works wherever the focus is, as long as the mouse is over the map.
    const QPointF px = mGis->mapFromGlobal(e->globalPosition());
    if (mNavigator->wheel(px, e->angleDelta().y(), e->modifiers()))
        e->accept();
    else
        e->ignore();
}

} // namespace trakvis
