#pragma once

#include "content/Dati.h"

namespace quarvo {

class HostServer;

// A yes/no value: true exactly when it is "si" in any case.
bool IsYes(const QString &value);

// A key's stored value, or its default when unset. Every key is read through the setting catalogue
// (host/SettingCatalogue.h): one it lacks throws QvoError, so no key is read without being documented.
QString SettingValue(HostServer &host, const QString &key);
// A number key: the stored whole number, or the key's default when unset or not a whole number.
qint32 NumberSetting(HostServer &host, const QString &key);

// The start-up reads of the settings, in the order start-up needs them. Each reads its keys
// through GetConfigValue (whose QvoError it lets through) and applies the per-key default and rule.
// "2Ext_Palm_Qv_DiskLog".
void ReadDiskLogSetting(Settings &s, HostServer &host);
// "2Ext_Palm_Qv_Port" .. "2Ext_Palm_Qv_NotePiedePRBT" in the order of the settings table.
void ReadHandheldSettings(Settings &s, HostServer &host);
// "HR_Messaggi"; MessaggiDisabilitati starts as a copy of it.
void ReadMessagesSetting(Dati &d, HostServer &host);
// The four digest keys; returns the disk-log line "CRCListe = .. / CHKListe = .. / ..".
QString ReadDigestSettings(Settings &s, HostServer &host);
// All of the above in that order; returns the digest line.
QString ReadSettings(Dati &d, HostServer &host);

} // namespace quarvo
