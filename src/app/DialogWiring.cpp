// One handler per dialog of the other subsystems; an action not named here
// keeps saying "Funkcja w przygotowaniu.".
#include "app/DialogWiring.h"

#include "analysis/TfrmAnalizySel.h"
#include "app/LayerManager.h"
#include "app/TfrmTrakvis.h"
#include "merge/TfrmScalanieGpx.h"
#include "ui/AppSettings.h"

namespace trakvis {

void wireDialogs(TfrmTrakvis& w) {
    w.actions().setHandler("acScalaj", [&w] {
        // The results the user agrees to open come in on top; then the whole map.
        auto openResults = [&w](const QStringList& paths) {
            if (w.layers().addLayerFiles(paths)) w.zoomAll();
        };
        trakvis::TfrmScalanieGpx::execute(&w, w.settings(), openResults, w.appDir(), &w.messages());
    });
    w.actions().setHandler("acAnalizySel", [&w] { TfrmAnalizySel::Open(w.mapModel(), w.configPath(), &w); });
}

} // namespace trakvis
