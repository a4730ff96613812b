/*
 * Offers two actions and a plain close in a fixed-size dialog centred on the primary screen. Both
 * action buttons go through runAndClose, which hides the dialog, triggers the action and then
 * closes, and closing deletes the object.
 */
#include "app/TfrmDlgStartup.h"

#include "app/AppArt.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace trakvis {

TfrmDlgStartup::TfrmDlgStartup(QAction* acScalaj, QAction* acOpen, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mAcScalaj(acScalaj), mAcOpen(acOpen) {
    setObjectName(QStringLiteral("frmDlgStartup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Wybierz narzędzie"));
    setFixedSize(261, 128);

    const app::ImageListGis icons;
    auto makeButton = [this, &icons](const QString& text, int icon, int top) {
        auto* b = new QPushButton(icons.icon(icon), text, this);
        b->setGeometry(8, top, 245, 26);
        // Buttons in a QDialog are auto-default; one with the focus would otherwise take the
        // default role from the merge button.
        b->setAutoDefault(false);
        return b;
    };
    mScalaj = makeButton(QStringLiteral("Scalanie plików .gpx ..."), 9, 8);
    mOpen = makeButton(QStringLiteral("Otwórz warstwy do analizy ..."), 8, 40);
    mClose = makeButton(QStringLiteral("Zamknij"), 19, 94);
    mScalaj->setObjectName(QStringLiteral("bbtnScalaj"));
    mOpen->setObjectName(QStringLiteral("bbtnOpen"));
    mClose->setObjectName(QStringLiteral("bbtnClose"));
    mScalaj->setDefault(true); // Enter chooses the merge
    mScalaj->setFocus();

    connect(mScalaj, &QPushButton::clicked, this, [this] { runAndClose(mAcScalaj); });
    connect(mOpen, &QPushButton::clicked, this, [this] { runAndClose(mAcOpen); });
    connect(mClose, &QPushButton::clicked, this, &QDialog::close);

    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

void TfrmDlgStartup::runAndClose(QAction* action) {
    QPointer<TfrmDlgStartup> self(this);
    // Hidden first, so the chooser does not block or cover a dialog the action opens.
    hide();
    // A null action, not given or already destroyed, just closes the chooser. The action may run
    // long enough for the chooser to be deleted meanwhile, hence the guard.
    if (action) action->trigger();
    if (self) close();
}

} // namespace trakvis
