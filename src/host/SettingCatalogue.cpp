/*
 * Holds the list of every configuration key the host reads, built once from small constructors
 * that fill in kind, default, range, choices and effect, and answers lookups, value checks and
 * documentation text from it. Lookups return pointers and references into one static list, so they
 * stay valid for the rest of the program's run. settingValueProblem and settingValuesText read
 * only the kind, range and choices of an entry. messagesOffReason combines the values of two keys,
 * read through a function the caller supplies.
 */
#include "host/SettingCatalogue.h"

#include "common/Conversions.h"
#include "common/QvoError.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// The largest qint32. A number key with this maximum is shown by settingValuesText as open-ended
// ("whole number from N") rather than as a range.
constexpr qint32 kNoLimit = 2147483647;

using Kind = SettingKey::Kind;
using Effect = SettingKey::Effect;

// Every yes/no key takes effect at the next start and has no range or choices. Its default is
// stored as text: "no" for all of them except HR_Messaggi, whose default is "si".
SettingKey yesNo(const QString &key, const QString &byDefault, const QString &meaning)
{
    return {key, Kind::YesNo, byDefault, Effect::NextStart, meaning};
}

// The default is kept as text like every other default, e.g. 57600 becomes "57600", so defaults of
// all kinds are compared and displayed the same way.
SettingKey number(const QString &key, qint32 byDefault, qint32 min, qint32 max, Effect effect,
                  const QString &meaning)
{
    return {key, Kind::Number, QString::number(byDefault), effect, meaning, min, max};
}

// Min and max stay 0 for text keys. An empty choices list means free text, and an omitted default
// is an empty string.
SettingKey text(const QString &key, Effect effect, const QString &meaning, const QStringList &choices = {},
                const QString &byDefault = {})
{
    return {key, Kind::Text, byDefault, effect, meaning, 0, 0, choices};
}

// A function key of the terminals' touch pad: its scancode, 0 = no such key.
SettingKey scanCode(const QString &key, const QString &function)
{
    // The range 0..99 matches the test in messagesOffReason, which treats any value outside 1..99
    // as no key, so the default 0 means the key is absent.
    return number(key, 0, 0, 99, Effect::ListRefresh, u"scancode of the %1 key (0 = no key)"_s.arg(function));
}

// A dish charged as the cover charge: its dish code, -1 = none.
SettingKey coverCharge(const QString &key, const QString &when)
{
    // A minimum of -1 admits the "none" value, and the open maximum makes settingValuesText show
    // "whole number from -1".
    return number(key, -1, -1, kNoLimit, Effect::ListRefresh,
                  u"dish code of the cover charge%1 (-1 = none)"_s.arg(when));
}

QList<SettingKey> makeCatalogue()
{
    const qint32 maxLong = kNoLimit;
    // The order here is the documentation's order. findSettingKey scans it front to back, so a key
    // listed twice would always resolve to its first entry.
    return {
        yesNo(u"2Ext_Palm_Qv_DiskLog"_s, u"no"_s,
              u"write the detailed disk log QvoHost.log in the log folder (the operator's box changes it "
              "too)"_s),
        number(u"2Ext_Palm_Qv_Port"_s, 1, 0, maxLong, Effect::NextStart,
               u"port number given to the base station when connecting"_s),
        number(u"2Ext_Palm_Qv_Baud"_s, 57600, 1, maxLong, Effect::NextStart,
               u"line speed given to the base station when connecting"_s),
        yesNo(u"2Ext_Palm_Qv_ManualCardCode"_s, u"no"_s,
              u"a terminal without a card reader may type a card code by hand"_s),
        text(u"2Ext_Palm_Qv_Fonts"_s, Effect::NextStart,
             u"\"0\" = small characters on the terminals, \"1\" = large"_s, {u"0"_s, u"1"_s}, u"1"_s),
        number(u"2Ext_Palm_Qv_TimeOut"_s, 0, 0, maxLong, Effect::NextStart,
               u"time-out given to the base station when connecting (0 = the base station's own)"_s),
        yesNo(u"2Ext_Palm_Qv_NewLists"_s, u"no"_s,
              u"the newer list format and stroke handling of the terminals"_s),
        yesNo(u"HR_Ext8Attivo"_s, u"no"_s, u"card functions (prepaid guest cards) are on"_s),
        yesNo(u"R_VincoloTavCam"_s, u"no"_s, u"a table can be used only by the waiter who opened it"_s),
        yesNo(u"R_CardObbligatoria"_s, u"no"_s, u"every order needs a card (only with HR_Ext8Attivo)"_s),
        yesNo(u"2Ext_Palm_Qv_SottoCAuto"_s, u"no"_s, u"sub-bills are numbered automatically"_s),
        yesNo(u"2Ext_Palm_Qv_TavoliFrazionati"_s, u"no"_s,
              u"split tables (also switches the card keys off)"_s),
        yesNo(u"2Ext_Palm_Qv_PosizionamentoUltimoPiatto"_s, u"no"_s,
              u"an opened table shows its last dishes rather than its first"_s),
        yesNo(u"2Ext_Palm_Qv_TrasferimentoCameraManuale"_s, u"no"_s,
              u"the waiter types the room when transferring a bill to a room"_s),
        text(u"2Ext_Palm_Qv_NotePiedePRBT"_s, Effect::NextStart,
             u"footer note of the bills the terminals print on a Bluetooth printer"_s),
        yesNo(u"HR_Messaggi"_s, u"si"_s, u"\"no\" disables messages to and from the terminals"_s),
        text(
            u"SYS_Edizione"_s, Effect::NextStart,
            u"edition of the management side: \"base\" has none of the extra functions, \"plus\" and \"top\" "
            "have them"_s,
            {u"base"_s, u"plus"_s, u"top"_s}, u"top"_s),
        text(u"7Ext_Rc_EthECRDefaultDesc"_s, Effect::ListRefresh,
             u"name of receipt printer 1 (empty = \"Predefinita\")"_s),
        text(u"7Ext_Rc_EthECRList"_s, Effect::ListRefresh,
             u"further receipt printers: NUMBER_NAME pieces separated by \"|\", e.g. 2_Bar|3_Terrazza"_s),
        scanCode(u"2Ext_Palm_Sc_Pr"_s, u"PR (proforma bill)"_s),
        scanCode(u"2Ext_Palm_Sc_Pcto"_s, u"PC (bill)"_s),
        scanCode(u"2Ext_Palm_Sc_Rf"_s, u"RF (fiscal receipt)"_s),
        scanCode(u"2Ext_Palm_Sc_Sc"_s, u"SC (till receipt)"_s),
        scanCode(u"2Ext_Palm_Sc_PrBt"_s, u"PRBT (proforma on the Bluetooth printer)"_s),
        scanCode(u"2Ext_Palm_Sc_PrBtSc"_s, u"PRBTSC (proforma with till receipt, Bluetooth)"_s),
        scanCode(u"2Ext_Palm_Sc_RfBt"_s, u"RFBT (fiscal receipt, Bluetooth)"_s),
        scanCode(u"2Ext_Palm_Sc_Var"_s, u"VAR (variations)"_s),
        scanCode(u"2Ext_Palm_Sc_Descr"_s, u"DESCR (free description)"_s),
        scanCode(u"2Ext_Palm_Sc_Funz"_s, u"FUNZ (function list)"_s),
        scanCode(u"2Ext_Palm_Sc_Msg"_s, u"MEX (messages; without it incoming messages are off)"_s),
        scanCode(u"2Ext_Palm_Sc_Seq"_s, u"SEQ (course sequence)"_s),
        scanCode(u"2Ext_Palm_Sc_Pcard"_s, u"P.CARD (card payment; needs HR_Ext8Attivo)"_s),
        scanCode(u"2Ext_Palm_Sc_Lcard"_s, u"L.CARD (card reading; needs HR_Ext8Attivo)"_s),
        scanCode(u"2Ext_Palm_Sc_Csep"_s, u"CSEP (separate bill)"_s),
        scanCode(u"2Ext_Palm_Sc_CodiceP"_s, u"CODICEP (dish by code)"_s),
        scanCode(u"2Ext_Palm_Sc_SottoC"_s, u"SOTTOC (sub-bill)"_s),
        coverCharge(u"R_CodCoperto"_s, QString()),
        coverCharge(u"R_CopertoColazione"_s, u" at breakfast"_s),
        coverCharge(u"R_CopertoPranzo"_s, u" at lunch"_s),
        coverCharge(u"R_CopertoCena"_s, u" at dinner"_s),
        text(u"2Ext_Palm_Qv_CRCListe"_s, Effect::HostKept,
             u"digest of the lists last sent to the terminals"_s),
        number(u"2Ext_Palm_Qv_CHKListe"_s, -1, -1, maxLong, Effect::HostKept,
               u"list checksum an up-to-date terminal reports (-1 = not learned yet)"_s),
        text(u"2Ext_Palm_Qv_CRCMacro"_s, Effect::HostKept,
             u"digest of the macros last sent to the terminals"_s),
        number(u"2Ext_Palm_Qv_CHKMacro"_s, -1, -1, maxLong, Effect::HostKept,
               u"macro checksum an up-to-date terminal reports (-1 = not learned yet)"_s),
    };
}

} // namespace

const QList<SettingKey> &settingCatalogue()
{
    // A function-local static is initialised once, on the first call, and C++ guarantees this
    // happens only once even when several threads make that first call together. The list is never
    // changed afterwards, so references and pointers into it stay valid.
    static const QList<SettingKey> catalogue = makeCatalogue();
    return catalogue;
}

const SettingKey *findSettingKey(const QString &key)
{
    // Linear scan with case-sensitive QString equality: "hr_messaggi" does not find HR_Messaggi.
    for (const SettingKey &s : settingCatalogue())
        if (s.key == key)
            return &s;
    return nullptr;
}

const SettingKey &settingKey(const QString &key)
{
    const SettingKey *s = findSettingKey(key);
    // Only meant for keys the host's own code names, so a miss is reported as an error with code 5
    // rather than as a null the caller must check.
    if (!s)
        throw QvoError(5, u"Chiave di configurazione non catalogata: %1"_s.arg(key));
    return *s;
}

QString settingValueProblem(const SettingKey &setting, const QString &value)
{
    switch (setting.kind) {
    case Kind::YesNo:
        // Case is ignored but spaces are not: "SI" passes, " si" is refused.
        if (value.compare(u"si"_s, Qt::CaseInsensitive) != 0 &&
            value.compare(u"no"_s, Qt::CaseInsensitive) != 0)
            return u"%1 takes \"si\" or \"no\", not \"%2\""_s.arg(setting.key, value);
        return {};
    case Kind::Number: {
        // The host's own reading (CLngDef) takes whole numbers only; anything else silently means the
        // default.
        const std::optional<double> n = parseDecimalText(value);
        // Example for a scancode key (0..99): "12" passes, "12.5" fails the trunc test, "100"
        // exceeds max, and "abc" gives no number. The range check works on doubles, so a text far
        // beyond qint32 is refused before any conversion to an integer.
        if (!n || std::trunc(*n) != *n || *n < double(setting.min) || *n > double(setting.max))
            return u"%1 takes a whole number from %2 to %3, not \"%4\""_s.arg(setting.key)
                .arg(setting.min)
                .arg(setting.max)
                .arg(value);
        return {};
    }
    case Kind::Text:
        // Choices are matched after trimming and without case, so " Plus " passes for
        // SYS_Edizione. A text key without choices accepts any value.
        if (!setting.choices.isEmpty() && !setting.choices.contains(value.trimmed(), Qt::CaseInsensitive))
            return u"%1 takes one of %2, not \"%3\""_s.arg(setting.key, setting.choices.join(u", "_s), value);
        return {};
    }
    return {};
}

QString settingValuesText(const SettingKey &setting)
{
    switch (setting.kind) {
    case Kind::YesNo:
        return u"si / no"_s;
    case Kind::Number:
        // E.g. a scancode key gives "0 .. 99", the port key "whole number from 0" and a
        // cover-charge key "whole number from -1".
        return setting.max == kNoLimit ? u"whole number from %1"_s.arg(setting.min)
                                       : u"%1 .. %2"_s.arg(setting.min).arg(setting.max);
    case Kind::Text:
        // SYS_Edizione gives "base / plus / top"; a free-text key gives "text".
        return setting.choices.isEmpty() ? u"text"_s : setting.choices.join(u" / "_s);
    }
    return {};
}

QString messagesOffReason(const std::function<QString(const QString &key)> &value)
{
    // Checked first, so when both conditions hold the reason names HR_Messaggi.
    if (value(u"HR_Messaggi"_s).compare(u"no"_s, Qt::CaseInsensitive) == 0)
        return u"HR_Messaggi is \"no\""_s;
    // Read the way the host itself reads numbers, with 0 as the default. "0", an empty value or a
    // non-number give 0 and so the MEX reason; "7" gives a key and an empty reason.
    const qint32 mex = CLngDef(value(u"2Ext_Palm_Sc_Msg"_s), 0);
    if (mex < 1 || mex > 99)
        return u"2Ext_Palm_Sc_Msg gives the terminals no MEX key"_s;
    return {};
}

} // namespace quarvo
