/*
 * Lets the user pick a name and format for a selection and then carries the save through to its
 * closing message. accept() does the checking while the dialog is open and stores the result only
 * when the name passes; SaveSelectionAs reads it after exec() and hands it to saveSelection.
 */
#include "selection/TSaveDlg.h"

#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"
#include "selection/SelectionSaver.h"

#include <QFileInfo>

using namespace gis;

namespace trakvis {

TSaveDlg::TSaveDlg(UserMessages& messages, const QString& proposedName, QWidget* parent)
    : QFileDialog(parent, QStringLiteral("Zapisz selekcję jako ...")), mMessages(messages) {
    // accept() keeps the window open by returning early, which relies on Qt's own dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    // An existing file is refused in accept(), so a question about overwriting would mislead.
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(saveSelectionFilter().split(QStringLiteral(";;")));
    selectNameFilter(nameFilters().value(kPreselectedSaveFilter));
    selectFile(proposedName);
}

void TSaveDlg::accept() {
    const QString typed = selectedFiles().value(0);
    if (typed.isEmpty() || QFileInfo(typed).isDir()) {
        QFileDialog::accept(); // entering a directory
        return;
    }
    const int entry = int(nameFilters().indexOf(selectedNameFilter()));
    // A filter text not found in the list gives -1 and falls back to the preselected shapefile.
    const VectorFormat format = formatOfFilterEntry(entry < 0 ? kPreselectedSaveFilter : entry);
    const QString path = withFormatExtension(typed, format);
    if (const QString wrongName = extensionMismatchMessage(path, format); !wrongName.isEmpty()) {
        mMessages.showMessage(wrongName);
        return; // stays open
    }
    if (QFileInfo::exists(path)) {
        mMessages.showMessage(existingFileMessage());
        return; // stays open
    }
    mChosen = path;
    mFormat = format;
    // Skips QFileDialog::accept(), which would process the typed name again, without the extension
    // added here.
    QDialog::accept();
}

void SaveSelectionAs(const VectorLayer& layer, const QString& proposedName, UserMessages& messages,
                     QWidget* parent, const SaveAsker& ask) {
    if (countSelected(layer) == 0) {
        messages.showMessage(noSelectionMessage(layer));
        return;
    }
    SaveChoice choice;
    if (ask) {
        choice = ask(proposedName);
    } else {
        TSaveDlg dlg(messages, proposedName, parent);
        if (dlg.exec() == QDialog::Accepted) choice = {dlg.chosenPath(), dlg.chosenFormat()};
    }
    // An empty path means cancelled, so nothing is reported.
    if (choice.path.isEmpty()) return;
    const gis::Result<SavedSelection> res = saveSelection(layer, choice.path, choice.format);
    if (!res.ok()) {
        messages.showError(res.message());
        return;
    }
    const SavedSelection& saved = res.value();
    QString text = savedMessage(saved.written);
    if (saved.skipped > 0)
        text += QStringLiteral("\nPominięto obiektów innego typu niż typ pliku: %1.").arg(saved.skipped);
    messages.showMessage(text);
}

} // namespace trakvis
