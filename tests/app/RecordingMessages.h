#pragma once
// Records what would be shown to the user; answers questions from a queue.
#include "gis/UserMessages.h"

#include <QStringList>

class RecordingMessages final : public gis::UserMessages {
public:
    void showMessage(const QString& text) override { messages << text; }
    void showError(const QString& text) override { errors << text; }
    bool askYesNo(const QString&, const QString& text) override {
        questions << text;
        return answer;
    }
    QStringList messages, errors, questions;
    bool answer = true;
};
