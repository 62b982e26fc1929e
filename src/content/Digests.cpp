/*
 * Builds two texts from the loaded content: one mirrors the lists sent to the terminals, the other
 * the inputs of the macros. Each text is reduced to a CRC-32 in hex and compared with the value
 * stored in the settings. A differing digest is written to the settings and to the host
 * configuration, and its learned checksum is set to -1, which marks every terminal for an update.
 */
#include "content/Digests.h"

#include "common/Crc32.h"
#include "content/MacroCatalogue.h"
#include "content/Settings.h"
#include "host/HostServer.h"
#include "log/Logger.h"

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

QString boolText(bool b)
{
    return b ? u"True"_s : u"False"_s;
}

// One digest line: the fields joined by "|", CR LF at the end.
void addLine(QString &text, const QStringList &fields)
{
    text += fields.join(u'|');
    text += u"\r\n"_s;
}

} // namespace

// Sections come in a fixed order, and each row is tagged and numbered by its 1-based position, so
// reordering rows changes the digest as well as renaming them.
QString ListDigestText(const Dati &d)
{
    QString text;
    for (qint32 i = 1; i <= d.Camerieri.Count(); ++i)
        addLine(text, {u"[cam]"_s, QString::number(i), d.Camerieri(i).Nominativo});
    for (qint32 i = 1; i <= d.DestScontrini.Count(); ++i)
        addLine(text, {u"[scD]"_s, QString::number(i), d.DestScontrini(i).Descrizione});
    for (qint32 i = 1; i <= d.Tavoli.Count(); ++i)
        addLine(text, {u"[tav]"_s, QString::number(i), d.Tavoli(i).Posizione});
    for (qint32 i = 1; i <= d.Categorie.Count(); ++i)
        addLine(text, {u"[cat]"_s, QString::number(i), d.Categorie(i).Categoria});
    for (qint32 i = 1; i <= d.Piatti.Count(); ++i) {
        const TPiatto &p = d.Piatti(i);
        QStringList fields{u"[art]"_s,    QString::number(i),     QString::number(p.Categoria),
                           p.Descrizione, boolText(p.Variazione), boolText(p.Menu)};
        // All pools of a menu dish go into one extra field. Each pool adds a marker, its id and
        // its description, then each of its dishes as position k and description.
        if (p.Menu) {
            QString pools;
            for (const TPoolMenu &pool : p.Pool) {
                pools += u"<pm>~"_s + QString::number(pool.Id) + u"~"_s + pool.Descrizione + u"~(lp)"_s;
                for (qint32 k = 1; k <= pool.Piatti.Count(); ++k)
                    pools += u"^{p}*"_s + QString::number(k) + u"*"_s + d.Piatti(pool.Piatti(k)).Descrizione;
            }
            fields << pools;
        }
        addLine(text, fields);
    }
    // NewLists is included because it decides whether dish lists carry a header.
    addLine(text, {u"[par]"_s, u"NewLists"_s, boolText(d.settings.NewLists)});
    // Raising this version changes every list digest, so the next check updates all terminals.
    addLine(text, {u"[ver]"_s, u"6"_s});
    return text;
}

QString MacroDigestText(const Dati &d, const QString &layoutFileText)
{
    QString text;
    for (qint32 i = 1; i <= d.Categorie.Count(); ++i) {
        const TCategoria &c = d.Categorie(i);
        // A category contributes its position, its scancode and whether it has any plain dish.
        addLine(text,
                {u"[cat]"_s, QString::number(i), QString::number(c.ScanCode), boolText(c.NumPiatti() >= 1)});
    }
    addLine(text, {u"[bly]"_s, layoutFileText});
    // The FUNZ key is defined in the macros by its scancode: moving it changes them.
    addLine(text, {u"[ssc]"_s, u"FUNZ"_s, QString::number(d.SpecialScanCodes.Value(u"FUNZ"_s))});
    addLine(text, {u"[ver]"_s, u"14"_s});
    return text;
}

QString DigestValue(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        // Writes the low byte first, then the high byte: the UTF-16LE bytes of each character.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    // Example: a CRC of 0x1A2B becomes "00001A2B".
    return QString::number(quint32(CRC32(bytes)), 16).toUpper().rightJustified(8, u'0');
}

namespace {

void compare(HostServer &host, Logger &log, const QString &digest, QString &stored, qint32 &learned,
             const QString &crcKey, const QString &chkKey, const QString &what)
{
    // An unchanged digest leads to no log line and no configuration write.
    if (digest == stored)
        return;
    log.AddLog(
        u"Rilevata modifica nelle %1: tutti i palmari verranno aggiornati automaticamente all'accensione."_s
            .arg(what));
    stored = digest;
    learned = -1;
    host.SetConfigValue(crcKey, digest);
    host.SetConfigValue(chkKey, u"-1"_s);
}

} // namespace

void ControllaDigest(Dati &d, HostServer &host, Logger &log)
{
    Settings &s = d.settings;
    compare(host, log, DigestValue(ListDigestText(d)), s.CRCListe, s.CHKListe, settingkey::CRCListe,
            settingkey::CHKListe, u"liste"_s);
    // ReadLayoutFile runs before the macro comparison, so a QvoError from it leaves the list
    // result already stored.
    compare(host, log, DigestValue(MacroDigestText(d, host.ReadLayoutFile(kLayoutFile))), s.CRCMacro,
            s.CHKMacro, settingkey::CRCMacro, settingkey::CHKMacro, u"macro"_s);
}

} // namespace quarvo
