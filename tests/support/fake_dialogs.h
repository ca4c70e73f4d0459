#pragma once
// Answers the program's message boxes and dialogs in tests and records what was shown.

#include <deque>
#include <vector>

#include <QString>
#include <QUrl>

#include "gui/dialogs.h"

namespace nemu::testing {

struct ShownMessage {
    MessageIcon icon;
    QString title;
    QString text;
    QString informative; // shown below the text; empty when none
};

class FakeDialogs : public DialogService {
public:
    FakeDialogs() { set_dialogs(this); }
    ~FakeDialogs() override { set_dialogs(nullptr); }

    std::vector<ShownMessage> messages; // every message and question, in order
    std::deque<bool> answers; // answers to questions; Yes when empty
    std::deque<QString> save_names; // answers to save dialogs; cancel when empty
    struct SaveRequest {
        QString title, default_name, filter;
    };
    std::vector<SaveRequest> save_requests;
    std::deque<QString> open_names; // answers to open dialogs; cancel when empty
    struct OpenRequest {
        QString title, filter;
    };
    std::vector<OpenRequest> open_requests;
    std::vector<QUrl> opened; // every address handed to the desktop
    bool open_succeeds = true; // false: no browser or viewer takes it

    void message(QWidget*, MessageIcon icon, const QString& title, const QString& text,
                 const QString& informative) override
    {
        messages.push_back({icon, title, text, informative});
    }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        messages.push_back({MessageIcon::Question, title, text, {}});
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QString save_file_name(QWidget*, const QString& title, const QString& default_name, const QString& filter) override
    {
        save_requests.push_back({title, default_name, filter});
        if (save_names.empty())
            return {};
        const QString n = save_names.front();
        save_names.pop_front();
        return n;
    }
    QString open_file_name(QWidget*, const QString& title, const QString& filter) override
    {
        open_requests.push_back({title, filter});
        if (open_names.empty())
            return {};
        const QString n = open_names.front();
        open_names.pop_front();
        return n;
    }
    bool open_url(const QUrl& url) override
    {
        opened.push_back(url);
        return open_succeeds;
    }

    QString last_text() const { return messages.empty() ? QString() : messages.back().text; }
};

} // namespace nemu::testing
