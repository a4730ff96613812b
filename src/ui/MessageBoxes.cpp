#include "ui/MessageBoxes.h"

namespace trakvis {

MessageBoxes::MessageBoxes(QWidget* parent, QString title) : mParent(parent), mTitle(std::move(title)) {}

void MessageBoxes::showMessage(const QString& text) {
    QMessageBox box(mMessageIcon, mTitle, text, QMessageBox::Ok, mParent);
    box.exec();
}

void MessageBoxes::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, mTitle, text, QMessageBox::Ok, mParent);
    box.exec();
}

void MessageBoxes::showInformation(const QString& text) {
    QMessageBox box(QMessageBox::Information, mTitle, text, QMessageBox::Ok, mParent);
    box.exec();
}

bool MessageBoxes::askYesNo(const QString& caption, const QString& text) {
    const QString title = caption.isEmpty() ? mTitle : caption;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, mParent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

} // namespace trakvis
