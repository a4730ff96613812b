// The handlers of the actions that open another subsystem's windows, one line
// per action; the shell's own actions are wired by the main window.
#include "app/DialogWiring.h"

#include "analysis/TfrmAnalizySel.h"
#include "app/LayerManager.h"
#include "app/TfrmTrakvis.h"
#include "merge/TfrmScalanieGpx.h"
#include "printing/Tfrm_wydruk.h"
#include "selection/SelectionSaver.h"
#include "selection/TSaveDlg.h"
#include "selection/TfrmInfoOb.h"
#include "selection/TfrmSearchInLayer.h"
#include "selection/TfrmSelMenager.h"
#include "ui/AppSettings.h"

#include <QPrinter>
#include <memory>

namespace trakvis {

void wireDialogs(TfrmTrakvis& w) {
    using enum ActionId;
    app::ShellActions& a = w.actions();
    a.setHandler(acScalaj, [&w] {
        // The results the user agrees to open come in on top; then the whole map.
        auto openResults = [&w](const QStringList& paths) {
            if (w.layers().addLayerFiles(paths)) w.zoomAll();
        };
        TfrmScalanieGpx::execute(&w, w.settings(), openResults, w.appDir(), &w.messages());
    });
    a.setHandler(acAnalizySel, [&w] { TfrmAnalizySel::Open(w.mapModel(), w.configPath(), &w); });
    // the current printer, kept from one preview to the next (made on first use)
    auto printer = std::make_shared<std::unique_ptr<QPrinter>>();
    a.setHandler(acPrintPreview, [&w, printer] {
        if (!*printer) *printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Tfrm_wydruk::execute(w.viewer(), w.legend(), **printer, w.messages());
    });

    a.setHandler(acSelLayer,
                 [&w] { TfrmSearchInLayer::open(w.viewer(), w.currentLayer(), w.messages(), &w); });
    a.setHandler(acSelMenager, [&w] { TfrmSelMenager::openFromAction(w.viewer(), w.currentLayer(), &w); });
    a.setHandler(acSaveSel, [&w] {
        const gis::VectorLayer* layer = w.currentLayer();
        if (!layer) {
            w.messages().showMessage(QStringLiteral("Brak zaznaczonej warstwy wektorowej w legendzie !"));
            return;
        }
        SaveSelectionAs(*layer, proposedSelectionName(layer->name()), w.messages(), &w);
    });
    TfrmInfoOb::setDefaultOwner(&w);
    w.extensions().showObjectInfo = [&w](const gis::Shape& s) {
        TfrmInfoOb::instance(&w)->ShowObjectInfo(s);
    };
}

} // namespace trakvis
