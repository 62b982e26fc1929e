#pragma once

#include <QString>

namespace quarvo {

// The management system's settings for the handhelds, one field per configuration key. The keys of
// the list loading (function scancodes, cover charge, receipt printers) are read by CaricaListe.
struct Settings
{
    bool DiskLog = false;                    // "2Ext_Palm_Qv_DiskLog"
    qint32 Port = 1;                         // "2Ext_Palm_Qv_Port"
    qint32 Baud = 57600;                     // "2Ext_Palm_Qv_Baud"
    bool ManualCardCode = false;             // "2Ext_Palm_Qv_ManualCardCode"
    bool FontsPiccoli = false;               // "2Ext_Palm_Qv_Fonts" equal to "0"
    qint32 TimeOut = 0;                      // "2Ext_Palm_Qv_TimeOut"
    bool NewLists = false;                   // "2Ext_Palm_Qv_NewLists"
    bool CardAttive = false;                 // "HR_Ext8Attivo"
    bool VincoloTavCam = false;              // "R_VincoloTavCam"
    bool CardObbligatoria = false;           // "R_CardObbligatoria", only with CardAttive
    bool SottoCAuto = false;                 // "2Ext_Palm_Qv_SottoCAuto"
    bool TavoliFrazionati = false;           // "2Ext_Palm_Qv_TavoliFrazionati"
    bool PosizionamentoUltimoPiatto = false; // "2Ext_Palm_Qv_PosizionamentoUltimoPiatto"
    bool TrasferimentoCameraManuale = false; // "2Ext_Palm_Qv_TrasferimentoCameraManuale"
    QString NotePiedePRBT;                   // "2Ext_Palm_Qv_NotePiedePRBT"
    bool MessaggiDisabilitatiHost = false;   // "HR_Messaggi" equal to "no" in any case

    // Digests of the content last loaded and the checksums an up-to-date terminal reports.
    QString CRCListe;   // "2Ext_Palm_Qv_CRCListe"
    qint32 CHKListe = -1; // "2Ext_Palm_Qv_CHKListe", -1 = not learned yet
    QString CRCMacro;   // "2Ext_Palm_Qv_CRCMacro"
    qint32 CHKMacro = -1; // "2Ext_Palm_Qv_CHKMacro", -1 = not learned yet
};

namespace settingkey {
inline const QString CRCListe = QStringLiteral("2Ext_Palm_Qv_CRCListe");
inline const QString CHKListe = QStringLiteral("2Ext_Palm_Qv_CHKListe");
inline const QString CRCMacro = QStringLiteral("2Ext_Palm_Qv_CRCMacro");
inline const QString CHKMacro = QStringLiteral("2Ext_Palm_Qv_CHKMacro");
inline const QString DiskLog = QStringLiteral("2Ext_Palm_Qv_DiskLog");
} // namespace settingkey

} // namespace quarvo
