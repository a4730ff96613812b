// One handler per dialog of the other subsystems; an action not named here
// keeps saying "Funkcja w przygotowaniu.".
#include "app/DialogWiring.h"

#include "analysis/TfrmAnalizySel.h"
#include "app/AppSettings.h"
#include "app/TfrmTrakvis.h"
#include "merge/MergeResults.h"
#include "merge/TfrmScalanieGpx.h"

void wireDialogs(TfrmTrakvis& w) {
    w.actions().setHandler("acAnalizySel", [&w] { TfrmAnalizySel::Open(w.mapModel(), w.configPath(), &w); });
    w.actions().setHandler("acScalaj", [&w] {
        trakvis::TfrmScalanieGpx::execute(
            &w, w.settings(),
            [&w](const QStringList& paths) {
                trakvis::OpenMergeResults(w.mapModel(), paths, w.messages());
                w.zoomAll();  // "Widok całości"
            },
            w.appDir(), &w.messages());
    });
}
