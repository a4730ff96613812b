#pragma once
// Keeps a dialog whole while its work runs. The work lets window events
// through (gauges, repaints), so it must not be started twice, nor its dialog
// closed under it: while a run is on, the guard's buttons are disabled and the
// close box, Alt+F4 and Esc do nothing. A dialog that overrides reject() or
// closeEvent() asks isRunning() first.
#include <QObject>
#include <QPointer>
#include <initializer_list>
#include <vector>

class QDialog;
class QWidget;

namespace trakvis {

class RunGuard final : public QObject {
    Q_OBJECT
public:
    // A child of `dialog`, so it lives exactly as long as the dialog.
    explicit RunGuard(QDialog& dialog);
    // Buttons disabled for a run; each gets back the state it had before.
    void addButtons(std::initializer_list<QWidget*> buttons);
    bool isRunning() const { return mRunning; }

    // A run from construction to destruction (or end()); it may outlive the
    // dialog, which the work can free through the events it lets through.
    class Scope {
    public:
        explicit Scope(RunGuard& guard);
        ~Scope() { end(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        void end();

    private:
        QPointer<RunGuard> mGuard;
    };
    [[nodiscard]] Scope start() { return Scope(*this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin();
    void finish();

    struct Button {
        QPointer<QWidget> widget;
        bool wasEnabled = true;
    };
    std::vector<Button> mButtons;
    bool mRunning = false;
};

} // namespace trakvis
