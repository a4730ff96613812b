#pragma once
// "Zapisz selekcję jako ...": the save dialog of a selection, and the whole
// save started by the main window's action. The dialog supplies the chosen
// filter's extension to a name without one and refuses an existing file
// with a message, staying open for another name.
#include "gis/OgrLayerIo.h"

#include <QFileDialog>
#include <functional>

namespace gis {
class UserMessages;
class VectorLayer;
} // namespace gis

namespace trakvis {

class TSaveDlg : public QFileDialog {
    Q_OBJECT
public:
    TSaveDlg(gis::UserMessages& messages, const QString& proposedName, QWidget* parent = nullptr);
    // After acceptance: the file name with its extension, and the format of
    // the chosen filter (which decides the format whatever the extension).
    const QString& chosenPath() const { return mChosen; }
    gis::VectorFormat chosenFormat() const { return mFormat; }

    void accept() override;

private:
    gis::UserMessages& mMessages;
    QString mChosen;
    gis::VectorFormat mFormat = gis::VectorFormat::Shapefile;
};

// Asks for the file (an empty path: cancelled).
struct SaveChoice {
    QString path;
    gis::VectorFormat format = gis::VectorFormat::Shapefile;
};
using SaveAsker = std::function<SaveChoice(const QString& proposedName)>;

// The whole save: " - Brak obiektów w selekcji !" with nothing selected (no
// dialog), the dialog, the files, then the success message or the failure
// naming the file. `ask` defaults to a TSaveDlg over `parent`.
void SaveSelectionAs(const gis::VectorLayer& layer, const QString& proposedName, gis::UserMessages& messages,
                     QWidget* parent, const SaveAsker& ask = {});

} // namespace trakvis
