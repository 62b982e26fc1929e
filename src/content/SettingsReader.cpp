/*
 * Reads the handheld settings from the host configuration into Settings and Dati. Each key falls
 * back to its catalogue default when the stored value is empty. Yes/no keys are true only for "si"
 * in any case, and number keys go through CLngDef with the default as fallback. ReadSettings runs
 * four groups in a fixed order (disk log, handheld keys, messages, digests) and returns a log line
 * of the four digest values.
 */
#include "content/SettingsReader.h"

#include "common/Conversions.h"
#include "host/HostServer.h"
#include "host/SettingCatalogue.h"

using namespace Qt::StringLiterals;

namespace quarvo {

bool IsYes(const QString &value)
{
    // Case-insensitive: "SI", "Si" and "si" are yes, while "yes", "1" or an empty value are no.
    return value.toLower() == u"si"_s;
}

QString SettingValue(HostServer &host, const QString &key)
{
    const SettingKey &setting = settingKey(key);
    const QString stored = host.GetConfigValue(key);
    // An empty stored value counts as unset, so storing an empty string cannot override a
    // non-empty default.
    return stored.isEmpty() ? setting.defaultValue : stored;
}

qint32 NumberSetting(HostServer &host, const QString &key)
{
    // Reads the raw stored value, not SettingValue. The catalogue default, converted with toInt (0
    // when it is not a whole number), is the fallback handed to CLngDef.
    return CLngDef(host.GetConfigValue(key), settingKey(key).defaultValue.toInt());
}

namespace {

QString value(HostServer &host, const QString &key)
{
    return SettingValue(host, key);
}

bool yes(HostServer &host, const QString &key)
{
    return IsYes(SettingValue(host, key));
}

qint32 number(HostServer &host, const QString &key)
{
    return NumberSetting(host, key);
}

} // namespace

void ReadDiskLogSetting(Settings &s, HostServer &host)
{
    s.DiskLog = yes(host, settingkey::DiskLog);
}

void ReadHandheldSettings(Settings &s, HostServer &host)
{
    s.Port = number(host, u"2Ext_Palm_Qv_Port"_s);
    s.Baud = number(host, u"2Ext_Palm_Qv_Baud"_s);
    s.ManualCardCode = yes(host, u"2Ext_Palm_Qv_ManualCardCode"_s);
    // Small fonts only when the value is exactly "0"; any other value gives the normal fonts.
    s.FontsPiccoli = value(host, u"2Ext_Palm_Qv_Fonts"_s) == u"0"_s;
    s.TimeOut = number(host, u"2Ext_Palm_Qv_TimeOut"_s);
    s.NewLists = yes(host, u"2Ext_Palm_Qv_NewLists"_s);
    s.CardAttive = yes(host, u"HR_Ext8Attivo"_s);
    s.VincoloTavCam = yes(host, u"R_VincoloTavCam"_s);
    // Uses CardAttive, which is read on the line before: with card handling off, a stored "si"
    // still yields false.
    s.CardObbligatoria = yes(host, u"R_CardObbligatoria"_s) && s.CardAttive;
    s.SottoCAuto = yes(host, u"2Ext_Palm_Qv_SottoCAuto"_s);
    s.TavoliFrazionati = yes(host, u"2Ext_Palm_Qv_TavoliFrazionati"_s);
    s.PosizionamentoUltimoPiatto = yes(host, u"2Ext_Palm_Qv_PosizionamentoUltimoPiatto"_s);
    s.TrasferimentoCameraManuale = yes(host, u"2Ext_Palm_Qv_TrasferimentoCameraManuale"_s);
    s.NotePiedePRBT = value(host, u"2Ext_Palm_Qv_NotePiedePRBT"_s);
}

void ReadMessagesSetting(Dati &d, HostServer &host)
{
    d.settings.MessaggiDisabilitatiHost = value(host, u"HR_Messaggi"_s).toLower() == u"no"_s;
    // The working flag MessaggiDisabilitati starts as a copy, and the host's own value stays in
    // settings.
    d.MessaggiDisabilitati = d.settings.MessaggiDisabilitatiHost;
}

QString ReadDigestSettings(Settings &s, HostServer &host)
{
    s.CRCListe = value(host, settingkey::CRCListe);
    s.CHKListe = number(host, settingkey::CHKListe);
    s.CRCMacro = value(host, settingkey::CRCMacro);
    s.CHKMacro = number(host, settingkey::CHKMacro);
    return u"CRCListe = %1 / CHKListe = %2 / CRCMacro = %3 / CHKMacro = %4"_s.arg(
        s.CRCListe, QString::number(s.CHKListe), s.CRCMacro, QString::number(s.CHKMacro));
}

QString ReadSettings(Dati &d, HostServer &host)
{
    ReadDiskLogSetting(d.settings, host);
    ReadHandheldSettings(d.settings, host);
    ReadMessagesSetting(d, host);
    return ReadDigestSettings(d.settings, host);
}

} // namespace quarvo
