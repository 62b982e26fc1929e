#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quarvo {

// One configuration key of the management database (table IMPOSTAZIONI) that the host reads.
// The host reads keys only through this catalogue, quarvoctl validates against it and
// docs/settings.md lists it: a key cannot be read, accepted or documented without the others.
struct SettingKey
{
    enum class Kind {
        YesNo,  // "si" (yes, in any case) or "no"
        Number, // a whole number within [min, max]
        Text,   // free text, or one of `choices` when there are any
    };
    enum class Effect {
        NextStart,   // read once, at start-up
        ListRefresh, // read with the lists: at start-up and at every list refresh
        HostKept,    // written by the host itself; read at start-up
    };

    QString key;
    Kind kind;
    QString defaultValue; // what an unset key means
    Effect effect;
    QString meaning;
    qint32 min = 0;
    qint32 max = 0;
    QStringList choices{};
};

// Every key the host reads, in the order of the documentation.
const QList<SettingKey> &settingCatalogue();

// The entry of `key` (exact spelling); null when the host does not read it.
const SettingKey *findSettingKey(const QString &key);

// The entry of `key`; throws QvoError when the host's code names a key the catalogue lacks.
const SettingKey &settingKey(const QString &key);

// Why `value` cannot be stored for `setting` ("" when it can): a yes/no key takes "si" or "no",
// a number key a whole number within its range, a text key with choices one of them.
QString settingValueProblem(const SettingKey &setting, const QString &value);

// The values column of the documentation: "si / no", "0 .. 99", "base / plus / top", "text".
QString settingValuesText(const SettingKey &setting);

// Why the host delivers no messages to the terminals under these settings ("" when it does):
// HR_Messaggi is "no", or there is no MEX key to read them (2Ext_Palm_Sc_Msg not a scancode 1..99).
// `value` gives a key's stored value, or its default when unset.
QString messagesOffReason(const std::function<QString(const QString &key)> &value);

} // namespace quarvo
