#pragma once

#include "TerminalTelegrams.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quarvo::sim {

// One line of a scenario (docs/scenarios.md): an action of a terminal, an expectation on what it
// shows or received, a pause, or a setting. Only the fields of its verb are meaningful.
struct ScenarioStep
{
    enum class Verb {
        // actions
        PowerOn,
        PowerOff,
        Status,
        Choose,
        ChooseText,
        OpenLink,
        CloseList,
        Answer,
        Type,
        Keys,
        Transponder,
        Printer,
        Fax,
        Raw,
        Press,
        Snapshot,
        SavePrinted,
        // expectations
        ExpectText,
        ExpectNoText,
        ExpectLine,
        ExpectList,
        ExpectListRow,
        ExpectMessage,
        ExpectNoMessage,
        ExpectPrompt,
        ExpectMacro,
        ExpectReply,
        ExpectUpdates,
        ExpectPrinted,
        ExpectReminded,
        ExpectNoMacro,
        ExpectLineBlank,
        ExpectMessageTitle,
        ExpectPrintedCount,
        // the rest
        WaitHost,
        DropLink,
        LoseReply,
        Pause,
        Run,
        SetTimeout,
        Show,
        Say,
    };

    int line = 0;
    QString source;
    Verb verb = Verb::Say;
    quint16 terminal = 0;
    int timeoutMs = -1; // expectations: "within"; -1 the scenario's time-out
    int number = 0;     // row, macro, count, line, milliseconds, error code, result
    QString text;       // text to find, list id, message title, characters typed, file, command
    QString text2;      // message text
    bool flag = false;  // card reader, yes, cancel, a fax of every byte value, press by code
    QList<telegram::Pair> pairs;
    QByteArray bytes;

    bool isExpectation() const { return verb >= Verb::ExpectText && verb <= Verb::ExpectPrintedCount; }
};

// A parsed scenario, or the first error with its line number.
struct Scenario
{
    QList<ScenarioStep> steps;
    int errorLine = 0; // 0: no error
    QString error;

    bool ok() const { return errorLine == 0; }
    static Scenario parse(const QString &text);
};

// "500ms", "2s", "1.5s" in milliseconds; -1 when it is not a duration.
int parseDuration(const QString &text);

} // namespace quarvo::sim
