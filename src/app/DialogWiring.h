#pragma once
// Plugs the dialogs of the other subsystems into the main window's actions.

namespace trakvis {

class TfrmTrakvis;

void wireDialogs(TfrmTrakvis& window);

} // namespace trakvis
