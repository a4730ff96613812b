/*
 * Builds a modal Qt file dialog for each request and turns its outcome into paths, with a
 * cancelled dialog giving an empty result.
 */
#include "app/FileChooser.h"

#include <QFileDialog>

namespace trakvis::app {

QStringList DialogFileChooser::openFiles(QWidget* parent, const FileDialogOptions& opts) {
    QFileDialog dlg(parent, opts.title, opts.directory, opts.filter);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::ReadOnly, false);
    dlg.setSizeGripEnabled(true);
    if (dlg.exec() != QDialog::Accepted) return {};
    return dlg.selectedFiles();
}

QString DialogFileChooser::saveFile(QWidget* parent, const FileDialogOptions& opts) {
    QFileDialog dlg(parent, opts.title, opts.directory, opts.filter);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // Qt appends this when the typed name has no suffix: "mapa" with "ttkgp" becomes "mapa.ttkgp".
    dlg.setDefaultSuffix(opts.defaultSuffix);
    dlg.setSizeGripEnabled(true);
    // The emptiness test keeps front() from being called on an empty list.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().front();
}

} // namespace trakvis::app
