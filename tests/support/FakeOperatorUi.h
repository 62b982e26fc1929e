#pragma once

#include "log/OperatorUi.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace quarvo::test {

// An OperatorUi that records every call. Questions are answered from `answers` in order; when
// none is left a question gets its safe default.
class FakeOperatorUi final : public OperatorUi
{
public:
    struct Question
    {
        QString title, text;
        Icon icon;
        bool safeDefault;
        bool answer;
    };
    struct Notice
    {
        QString title, text;
        Icon icon;
    };

    void logEntryAdded(const QString &entry) override { logEntries.append(entry); }
    void setStatus(const QString &text, Rgb colour) override
    {
        statusText = text;
        statusColour = colour;
        ++statusCalls;
    }
    void setConnectButton(const QString &caption, bool enabled) override
    {
        connectCaption = caption;
        connectEnabled = enabled;
    }
    void setDiskLogBox(bool checked, const QString &caption) override
    {
        diskLogChecked = checked;
        diskLogCaption = caption;
    }
    bool askYesNo(const QString &title, const QString &text, Icon icon, bool safeDefault) override
    {
        if (onQuestion)
            onQuestion();
        bool answer = safeDefault;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        questions.push_back({title, text, icon, safeDefault, answer});
        return answer;
    }
    void inform(const QString &title, const QString &text, Icon icon) override
    {
        notices.push_back({title, text, icon});
    }
    void setTrayIcon(int which, const QString &tooltip) override
    {
        trayIcon = which;
        trayTooltip = tooltip;
    }
    void showWindow() override
    {
        windowVisible = true;
        ++showCalls;
    }
    void hideWindow() override { windowVisible = false; }

    // Scripted answers to the next questions, consumed in order.
    std::deque<bool> answers;
    // Called as a question is asked, before it is answered (what the world looks like then).
    std::function<void()> onQuestion;

    QStringList logEntries; // in the order they were added (the newest last)
    QString statusText;
    Rgb statusColour;
    int statusCalls = 0;
    QString connectCaption;
    bool connectEnabled = false;
    bool diskLogChecked = false;
    QString diskLogCaption;
    std::vector<Question> questions;
    std::vector<Notice> notices;
    int trayIcon = 0;
    QString trayTooltip;
    bool windowVisible = false;
    int showCalls = 0;
};

} // namespace quarvo::test
