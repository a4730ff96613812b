// The colouring, saving and change-history commands of the main window,
// driven through the legend's menu, the tool bar and the main menu; files
// named on the command line.
#include "XdgSandbox.h"
#include "app/CommandLineFiles.h"
#include "app/FileChooser.h"
#include "app/LayerManager.h"
#include "app/NewLayerLook.h"
#include "app/RandomColour.h"
#include "app/TfrmTrakvis.h"
#include "common/RecordingMessages.h"
#include "common/TestUtil.h"
#include "gis/IniFile.h"
#include "gis/MapModel.h"
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace trakvis;

namespace {

// Runs the whole main window in-process: menus are popped up and clicked, the map is rendered to
// an image, and settings files are read back from disk. Each test builds a Window, whose temporary
// folder serves as the application's directory and whose RecordingMessages collects what the
// program would say. This chooser stands in for the file dialogs: next and savePath must be set
// before the command is triggered, because the program asks for them while it runs. Messages pile
// up until a test clears them, so the checks depend on the order of the steps. The last test
// leaves the chooser out and works the program's own dialog from timers.
class Files final : public app::FileChooser {
public:
    QStringList openFiles(QWidget*, const app::FileDialogOptions&) override { return next; }
    QString saveFile(QWidget*, const app::FileDialogOptions& o) override {
        saveOptions = o;
        ++saves;
        return savePath;
    }
    QStringList next;
    QString savePath;
    app::FileDialogOptions saveOptions;
    int saves = 0;
};

// Each of the three users gets two lines and each of the two dates three. The names are
// deliberately not in alphabetical order, so a test can see that the colouring sorts them. A
// failed ASSERT here leaves only this helper; the calling test goes on.
void writeTracks(const QString& path) {
    gis::VectorLayer l("t");
    const int user = l.addField("TLV_USER", gis::FieldType::Text, 20);
    const int date = l.addField("TLV_DATA", gis::FieldType::Date, 8);
    const char* users[] = {"Zarav", "Adam", "Bartek"};
    for (int i = 0; i < 6; ++i) {
        const double y = i * 100.0;
        gis::Shape s = l.addShape(gis::ShapeType::Line, std::vector<gis::Point>{{0, y}, {1000, y + 50}});
        s.setValue(user, gis::Value(users[i % 3]));
        s.setValue(date, gis::Value(QDate(2009, 5, 22 + i % 2)));
    }
    ASSERT_TRUE(gis::writeShapefile(l, path, gis::ShapefileOptions(gis::ShapeType::Line)).ok());
}

// One polygon from (-100, -100) to (1100, 700), large enough to lie under all the tracks of
// writeTracks(), whose highest point is y = 550. It has no date field, which the colouring of all
// layers by date relies on.
void writePlots(const QString& path) {
    gis::VectorLayer l("p");
    l.addField("DZIALKA", gis::FieldType::Text, 10);
    l.addShape(gis::ShapeType::Polygon,
               std::vector<gis::Point>{{-100, -100}, {-100, 700}, {1100, 700}, {1100, -100}, {-100, -100}});
    ASSERT_TRUE(gis::writeShapefile(l, path, gis::ShapefileOptions(gis::ShapeType::Polygon)).ok());
}

// The window keeps pointers to msgs and files, so w is declared last: members are destroyed in
// reverse order, and the window goes while both, and its folder, still exist.
struct Window {
    QTemporaryDir dir;
    RecordingMessages msgs;
    Files files;
    std::unique_ptr<TfrmTrakvis> w;

    explicit Window(bool fileDialogs = false) {
        TfrmTrakvis::Options o;
        o.appDir = dir.path();
        o.messages = &msgs;
        // With nullptr the window falls back to its own file dialog, and next and savePath have no
        // effect.
        o.fileChooser = fileDialogs ? nullptr : &files;
        o.startupChooser = false;
        w = std::make_unique<TfrmTrakvis>(o);
        w->resize(1000, 700);
        w->show();
        w->activateWindow();
        // Popups, clicks and grabs need a window that is really on screen. EXPECT is used because
        // a gtest ASSERT returns from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    // The program stores and reports paths with native separators, so expected paths are built the
    // same way to compare equal.
    QString file(const QString& name) const { return QDir::toNativeSeparators(dir.filePath(name)); }
    // Looks the action up by object name and gives null for an unknown one; callers use the result
    // directly, so a renamed action crashes the test rather than failing it.
    QAction* action(const char* name) { return w->findChild<QAction*>(QLatin1String(name)); }
    void open(const QStringList& paths) {
        files.next = paths;
        action("acOpen")->trigger();
    }
    // A right click on a layer's legend entry, then a click on a menu item.
    void legendMenu(const QString& layer, const QString& item) {
        QTreeWidget* tree = w->legend().tree();
        QTreeWidgetItem* entry = nullptr;
        // There is no break, so the last matching entry wins; a layer name that is part of another
        // one would be ambiguous here.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0).contains(layer)) entry = tree->topLevelItem(i);
        ASSERT_NE(entry, nullptr) << layer.toStdString();
        const QPoint pos = tree->visualItemRect(entry).center();
        QTest::mousePress(tree->viewport(), Qt::RightButton, {}, pos);
        // The context menu event is sent by hand after the press. sendEvent() returns only when
        // the handler does, so the click below can happen only if the program shows its menu
        // without waiting for it to close.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(tree->viewport(), &ev);
        clickMenuItem(w->popupMenu(), item);
    }
    void mainMenu(const QString& title, const QString& item) {
        QMenu* menu = nullptr;
        for (QAction* m : w->menuBar()->actions())
            if (m->text() == title) menu = m->menu();
        ASSERT_NE(menu, nullptr) << title.toStdString();
        // popup() returns at once, whereas exec() would block here until the menu closed and the
        // click would never be made.
        menu->popup(w->mapToGlobal(QPoint(10, 10)));
        clickMenuItem(menu, item);
    }
    static void clickMenuItem(QMenu* menu, const QString& item) {
        // An item's geometry is only meaningful once the menu is laid out, hence the wait of up to
        // a second for it to show.
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 1000));
        QAction* target = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == item) target = a;
        ASSERT_NE(target, nullptr) << item.toStdString();
        // A click on a disabled item would be ignored silently; checking first gives a failure
        // that names the item.
        ASSERT_TRUE(target->isEnabled()) << item.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(target).center());
        EXPECT_FALSE(menu->isVisible());
    }
    // Counts exact matches in a fresh rendering of the map. rgb() leaves alpha out of the
    // comparison, while pixels blended with the background at a line's edge do not count.
    int pixelsOf(const QColor& c) {
        const QImage img = w->viewer().grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y).rgb() == c.rgb();
        return n;
    }
};

// Skips section 0, the one a layer has before any colouring; the sections made by a colouring
// follow it. A layer that was never coloured gives an empty list.
std::vector<QString> captions(const gis::VectorLayer& l) {
    std::vector<QString> out;
    for (std::size_t i = 1; i < l.sections().size(); ++i)
        out.push_back(l.sections()[i].caption);
    return out;
}

} // namespace

TEST(MapThemeWindow, ColouringFromTheLegendAndToolBarThenSavedAndOpenedAgain) {
    Window win;
    const QString tracks = win.file("K_lin.shp"), plots = win.file("plots.shp");
    writeTracks(tracks);
    writePlots(plots);
    win.open({plots, tracks});
    ASSERT_EQ(win.w->mapModel().count(), 2);
    gis::VectorLayer* lines = win.w->mapModel().layer("K_lin.shp");
    gis::VectorLayer* area = win.w->mapModel().layer("plots.shp");

    // Newly opened: a colour each, the plots translucent so the tracks show through.
    const auto palette = NewLayerLook::palette();
    // Colours are handed out in opening order: the plots were opened first and take palette[0],
    // the tracks palette[1].
    EXPECT_EQ(area->sections()[0].line.color, palette[0]);
    EXPECT_EQ(lines->sections()[0].line.color, palette[1]);
    EXPECT_LT(area->sections()[0].area.color.alpha(), 128);
    const std::vector<gis::Section> plotSections = area->sections();

    // Nothing chosen in the legend yet: the one-layer colouring does nothing.
    win.action("acTematUser")->trigger();
    EXPECT_EQ(lines->sections().size(), 1u);

    win.legendMenu("K_lin.shp", "Kolorystyka wg. wykonawców");
    EXPECT_EQ(captions(*lines), (std::vector<QString>{"Adam", "Bartek", "Zarav"}));
    RandomColour expected; // the program's generator, untouched before
    // Works only while both generators start alike and advance together: one next() for each new
    // section, in section order. The three users use up the first three colours.
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(lines->sections()[i].line.color, expected.next());
    EXPECT_EQ(lines->sections()[1].line.color, QColor(219, 8, 0));
    QApplication::processEvents();
    EXPECT_GT(win.pixelsOf(QColor(219, 8, 0)), 100); // Adam's tracks are drawn in his colour
    EXPECT_EQ(win.pixelsOf(palette[1]), 0);          // the invisible first section draws nothing

    // The legend lists the captions.
    QTreeWidgetItem* entry = win.w->legend().tree()->topLevelItem(0);
    ASSERT_NE(entry, nullptr);
    QStringList shown;
    for (int i = 0; i < entry->childCount(); ++i)
        shown << entry->child(i)->text(0);
    EXPECT_TRUE(shown.contains("Adam") && shown.contains("Zarav")) << shown.join(',').toStdString();

    // "Kolorystyka wszystkich warstw wg. daty" from the tool bar: the plots have no TLV_DATA.
    QWidget* button = win.w->toolBar()->widgetForAction(win.action("acTematAllData"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(captions(*lines), (std::vector<QString>{"22.05.2009", "23.05.2009"}));
    // The fourth colour of the same sequence. It also shows that the plots, which were passed
    // over, took no colour from the generator.
    EXPECT_EQ(lines->sections()[1].line.color, expected.next());
    EXPECT_EQ(area->sections(), plotSections);

    // Saved, removed, opened again: the same sections and colours.
    win.legendMenu("K_lin.shp", "Zapisz ustawienia warstwy");
    EXPECT_EQ(win.msgs.messages, QStringList{"Zapisano konfiguracje warstwy."});
    EXPECT_TRUE(win.msgs.errors.isEmpty());
    // Copied by value, because clearing the map removes the layer and lines must not be used after
    // that.
    const std::vector<gis::Section> saved = lines->sections();
    win.action("acMapClear")->trigger();
    EXPECT_TRUE(win.w->mapModel().isEmpty());
    // Only the tracks are opened this time. A newly opened layer would have a single section in a
    // palette colour, so equality with the date sections can come only from the saved settings.
    win.open({tracks});
    ASSERT_NE(win.w->mapModel().layer("K_lin.shp"), nullptr);
    EXPECT_EQ(win.w->mapModel().layer("K_lin.shp")->sections(), saved);
}

TEST(MapThemeWindow, ProjectSavedFromTheFileMenu) {
    Window win;
    QDir().mkpath(win.dir.filePath("dane"));
    const QString tracks = win.file("dane/K_lin.shp"), plots = win.file("dane/plots.shp");
    writeTracks(tracks);
    writePlots(plots);
    win.open({plots, tracks});
    const QString dirOpen = QDir::toNativeSeparators(win.dir.filePath("dane"));
    gis::IniFile config;
    ASSERT_TRUE(config.load(win.file("Config.ini")));
    ASSERT_EQ(config.value("App", "DirOpen"), dirOpen);

    // Cancelled: nothing written, nothing said.
    win.mainMenu("Plik", "Zapisz projekt okna mapy");
    // savePath is still empty, which stands for a cancelled dialog. The counter proves that the
    // chooser was asked, so the silence checked below is not that of a command that never ran.
    EXPECT_EQ(win.files.saves, 1);
    EXPECT_EQ(win.files.saveOptions.title, "Zapisz plik projektu");
    EXPECT_EQ(win.files.saveOptions.filter, "Plik projektu (*.ttkgp)");
    EXPECT_EQ(win.files.saveOptions.defaultSuffix, "ttkgp");
    EXPECT_EQ(win.files.saveOptions.directory, dirOpen);
    EXPECT_TRUE(win.msgs.messages.isEmpty());

    const QString project = win.file("projekty/mapa.ttkgp");
    QDir().mkpath(win.dir.filePath("projekty"));
    win.files.savePath = project;
    win.mainMenu("Plik", "Zapisz projekt okna mapy");
    EXPECT_EQ(win.msgs.messages, QStringList{"Zapisano plik projektu."});
    gis::IniFile ini;
    ASSERT_TRUE(ini.load(project));
    // Layer paths are stored relative to the project's own folder: from projekty one step up, then
    // down into dane. Layers are numbered in opening order, so the plots come first.
    EXPECT_EQ(ini.value("TatukGIS Layer1", "Path"), QDir::toNativeSeparators("../dane/plots.shp"));
    EXPECT_EQ(ini.value("TatukGIS Layer2", "Name"), "K_lin.shp");
    EXPECT_FALSE(ini.value("TatukGIS", "VisibleExtent.XMin").isEmpty());
    ASSERT_TRUE(config.load(win.file("Config.ini")));
    EXPECT_EQ(config.value("App", "DirOpen"), dirOpen); // saving leaves DirOpen alone

    // The project opens again in place of the map.
    win.action("acMapClear")->trigger();
    win.open({project});
    EXPECT_EQ(win.w->mapModel().count(), 2);

    // A file that cannot be written is reported; no confirmation.
    win.msgs.messages.clear();
    // A plain file named plik stands where a folder would be needed, so nothing can be created
    // beneath it. Unlike a read-only folder, this also fails for a user with full rights.
    testutil::writeFile(win.dir.filePath("plik"), "x");
    win.files.savePath = win.file("plik/mapa.ttkgp");
    win.mainMenu("Plik", "Zapisz projekt okna mapy");
    EXPECT_TRUE(win.msgs.messages.isEmpty());
    EXPECT_EQ(win.msgs.errors.size(), 1);
}

TEST(MapThemeWindow, ChangeHistoryMissingAndWithoutAProgram) {
    // Declared before the window so that it is in place when the window is built and is still
    // there when the window is destroyed.
    XdgSandbox xdg;
    Window win;
    const QString pdf = win.file("Historia_zmian.pdf");
    win.mainMenu("Pomoc", "Historia zmian .pdf");
    EXPECT_EQ(win.msgs.messages, QStringList{"Nie znaleziono pliku!  - " + pdf});
    win.msgs.messages.clear();
    // With the file present the command gets past the first check and reaches the second, that no
    // program is assigned to the extension.
    testutil::writeFile(pdf, "%PDF-1.4\n%%EOF\n");
    win.mainMenu("Pomoc", "Historia zmian .pdf");
    EXPECT_EQ(win.msgs.messages, QStringList{"Brak przypisanego programu do rozszerzenia!"});
}

TEST(MapThemeWindow, FilesFromTheCommandLineOpenAsOpenDoes) {
    Window win;
    const QString tracks = win.file("K_lin.shp");
    writeTracks(tracks);
    const QString cwd = QDir::currentPath();
    // Relative names are resolved against the current directory, so it is changed only for the one
    // call and put back before any check runs.
    QDir::setCurrent(win.dir.path());
    // The program name is dropped, the relative name becomes absolute and the file URL becomes a
    // plain path. A missing file stays in the list, since reporting it is left to the opening.
    const QStringList files =
        app::commandLineFiles({"trakvis", "K_lin.shp", "file://" + win.dir.filePath("brak.shp")});
    QDir::setCurrent(cwd);
    EXPECT_EQ(files, (QStringList{tracks, win.file("brak.shp")}));

    win.w->layers().openPaths(files);
    EXPECT_EQ(win.w->mapModel().count(), 1);
    ASSERT_EQ(win.msgs.errors.size(), 1); // the missing file, as opening reports it
    EXPECT_TRUE(win.msgs.errors[0].contains("brak.shp")) << win.msgs.errors[0].toStdString();
}

TEST(MapThemeWindow, SavingOverAnExistingProjectAsksFirstAndKeepsTheOldFile) {
    Window win(true); // the program's own file dialog
    const QString tracks = win.file("K_lin.shp");
    writeTracks(tracks);
    win.w->layers().openPaths({tracks});
    const QString project = win.file("mapa.ttkgp");
    testutil::writeFile(project, "[TatukGIS]\nUnits=m\n");

    QString title, directory, question;
    // The argument is a null pointer that carries only the wanted type. The result is the first
    // visible top-level widget of that type, or null while none is up, so it can be polled.
    auto findVisible = [](auto* type) {
        using W = std::remove_pointer_t<decltype(type)>;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<W*>(t); w && w->isVisible()) return w;
        return static_cast<W*>(nullptr);
    };
    // The dialog blocks trigger() in an event loop of its own, so the steps that work it are
    // queued beforehand and run inside that loop.
    QTimer::singleShot(0, [&] {
        QFileDialog* dlg = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (dlg = findVisible(static_cast<QFileDialog*>(nullptr))); }, 3000));
        title = dlg->windowTitle();
        directory = QDir::toNativeSeparators(dlg->directory().absolutePath());
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("mapa"); // the default extension is added
        // The question about the existing file comes up inside the dialog: answer Yes.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (box = findVisible(static_cast<QMessageBox*>(nullptr))); }, 3000));
            question = box->text();
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        // Must come after the inner timer is set: Return brings up the question, whose own event
        // loop holds this call until the timer has answered it.
        QTest::keyClick(name, Qt::Key_Return);
    });
    win.action("acSaveProjekt")->trigger();

    EXPECT_EQ(title, "Zapisz plik projektu");
    EXPECT_EQ(directory, QDir::toNativeSeparators(win.dir.path())); // DirOpen
    EXPECT_TRUE(question.contains("mapa.ttkgp")) << question.toStdString();
    EXPECT_EQ(win.msgs.messages, QStringList{"Zapisano plik projektu."});
    // The previous project is kept beside the new one, with a tilde put before the extension and
    // its content unchanged.
    EXPECT_EQ(testutil::readFile(win.file("mapa.~ttkgp")), QByteArray("[TatukGIS]\nUnits=m\n"));
    gis::IniFile ini;
    ASSERT_TRUE(ini.load(project));
    EXPECT_EQ(ini.value("TatukGIS Layer1", "Path"), "K_lin.shp");
}
