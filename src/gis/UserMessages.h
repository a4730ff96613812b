#pragma once
// How logic talks to the user without knowing about windows: the program
// implements these with message boxes and gauges, the command line with
// stderr, tests with recorders.
#include <QString>

namespace gis {

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // A plain message (the application's title, an OK button).
    virtual void showMessage(const QString& text) = 0;
    // An error that ends the current action.
    virtual void showError(const QString& text) { showMessage(text); }
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& caption, const QString& text) = 0;
};

class Progress {
public:
    virtual ~Progress() = default;
    // Gauge 0 or 1 (the dialogs have two).
    virtual void setMaximum(int gauge, int maximum) = 0;
    virtual void setValue(int gauge, int value) = 0;
    virtual void advance(int gauge, int by = 1) = 0;
    // Lets pending window messages through.
    virtual void processEvents() {}
    virtual bool cancelled() const { return false; }
};

// Does nothing; for callers that do not care.
class NullProgress final : public Progress {
public:
    void setMaximum(int, int) override {}
    void setValue(int, int) override {}
    void advance(int, int) override {}
};

} // namespace gis
