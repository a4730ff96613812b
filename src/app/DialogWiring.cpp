// One handler per dialog of the other subsystems; an action not named here
// keeps saying "Funkcja w przygotowaniu.".
#include "app/DialogWiring.h"

#include "analysis/TfrmAnalizySel.h"
#include "app/TfrmTrakvis.h"

void wireDialogs(TfrmTrakvis& w) {
    w.actions().setHandler("acAnalizySel", [&w] { TfrmAnalizySel::Open(w.mapModel(), w.configPath(), &w); });
}
