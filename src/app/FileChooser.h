#pragma once
// Where the shell asks the user for files. The windows use the file dialogs;
// tests hand in a chooser that returns prepared paths.
#include <QString>
#include <QStringList>

class QWidget;

namespace trakvis::app {

struct FileDialogOptions {
    QString title;
    QString directory;
    // Qt filter text ("Name (*.a *.b);;Other (*.c)"); the first entry is selected.
    QString filter;
    QString defaultSuffix; // save dialogs only, without the dot
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Several existing files, in the order the dialog returns them; empty when cancelled.
    virtual QStringList openFiles(QWidget* parent, const FileDialogOptions& opts) = 0;
    // One file to write (the dialog asks before overwriting); empty when cancelled.
    virtual QString saveFile(QWidget* parent, const FileDialogOptions& opts) = 0;
};

// The program's own file dialogs (Qt's widgets, so they are the same on every desktop).
class DialogFileChooser final : public FileChooser {
public:
    QStringList openFiles(QWidget* parent, const FileDialogOptions& opts) override;
    QString saveFile(QWidget* parent, const FileDialogOptions& opts) override;
};

} // namespace trakvis::app
