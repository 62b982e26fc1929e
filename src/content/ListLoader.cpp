/*
 * Rebuilds the terminal lists held in Dati from the host database in one pass. A ListLoader runs
 * its loaders in a fixed order, and each one reads record sets through HostServer and replaces one
 * list of `d` as a whole. Later steps depend on earlier ones: dishes need the hidden categories,
 * and menu pools need the code-to-index map built with the dishes. Categories are filled from the
 * dishes and compacted before their scancodes are written, and names are cleaned only once every
 * list is built. Failures are thrown as FatalLoad or QvoError, and run() turns them into
 * window-log lines and a false result.
 */
#include "content/ListLoader.h"

#include "common/Conversions.h"
#include "common/NullSafe.h"
#include "common/QvoError.h"
#include "common/TextCodecs.h"
#include "content/Digests.h"
#include "content/ListIds.h"
#include "content/ListSummary.h"
#include "content/SettingsReader.h"
#include "host/HostServer.h"
#include "log/Logger.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

const QString kCrLf = u"\r\n"_s;

// A fatal condition of the load: its message goes to the window log as it is.
struct FatalLoad
{
    QString message;
    // An empty list: the restaurant's data is missing rather than broken.
    bool missingData = false;
};

// The function scancodes in the order they are added, with their configuration keys.
const std::pair<const char16_t *, const char16_t *> kSpecialKeys[] = {
    {u"PR", u"2Ext_Palm_Sc_Pr"},         {u"PC", u"2Ext_Palm_Sc_Pcto"},
    {u"RF", u"2Ext_Palm_Sc_Rf"},         {u"SC", u"2Ext_Palm_Sc_Sc"},
    {u"PRBT", u"2Ext_Palm_Sc_PrBt"},     {u"PRBTSC", u"2Ext_Palm_Sc_PrBtSc"},
    {u"RFBT", u"2Ext_Palm_Sc_RfBt"},     {u"VAR", u"2Ext_Palm_Sc_Var"},
    {u"DESCR", u"2Ext_Palm_Sc_Descr"},   {u"FUNZ", u"2Ext_Palm_Sc_Funz"},
    {u"MEX", u"2Ext_Palm_Sc_Msg"},       {u"SEQ", u"2Ext_Palm_Sc_Seq"},
    {u"PCARD", u"2Ext_Palm_Sc_Pcard"},   {u"LCARD", u"2Ext_Palm_Sc_Lcard"},
    {u"CSEP", u"2Ext_Palm_Sc_Csep"},     {u"CODICEP", u"2Ext_Palm_Sc_CodiceP"},
    {u"SOTTOC", u"2Ext_Palm_Sc_SottoC"},
};

// A column the system never expects to be NULL (a key): NULL is the system's "invalid use of Null",
// named after the column so the log says what was wrong.
qint32 requiredLng(const RecordSet &rs, const QString &column)
{
    const QVariant v = rs.Field(column);
    if (v.isNull())
        throw QvoError(94, u"Uso non valido di Null (colonna %1)"_s.arg(column));
    return qint32(NullToLng(v, 0));
}

// Only an exact upper-case "S" is true; NULL, "s", "N" and " S" all give false.
bool isS(const RecordSet &rs, const QString &column)
{
    return NullToStr(rs.Field(column), QString()) == u"S"_s;
}

// Holds the working state shared by the steps of run(). Each CaricaListe call builds a new
// instance, so `phase`, `hiddenCategories`, `dishIndexByCode` and `cardKeysDisabled` start empty
// on every load.
class ListLoader
{
public:
    ListLoader(Dati &dati, HostServer &server, Logger &logger) : d(dati), host(server), log(logger) {}

    // Runs the loaders in dependency order and turns every thrown condition into a logged false.
    // It returns true only when every step, the digest check included, returns normally. ScanCodes
    // is cleared first because assignScanCode treats a non-zero slot as taken, so entries left
    // from the previous load could be reported as duplicates.
    bool run()
    {
        try {
            d.ScanCodes.Clear();
            d.SpecialScanCodes.Clear();
            loadWaiters();
            loadReceiptDestinations();
            // Hidden table codes are read first and also kept as text in TavoliIgnorati; for
            // example, codes 3 and 7 give "3, 7".
            const QList<qint32> hiddenTables = readHiddenCodes(kHiddenTablesFile, u"Tavoli ignorati: "_s);
            d.TavoliIgnorati = joined(hiddenTables);
            loadTables(hiddenTables);
            // Kept in a member because categories, dishes and menu pools are all queried without
            // these categories.
            hiddenCategories = readHiddenCodes(kHiddenCategoriesFile, u"Categorie ignorate: "_s);
            loadCategories();
            loadDishes();
            loadMenuPools();
            // fillCategories only marks the empty categories; compactCategories removes them and
            // only then writes the category scancodes, so their negative entries match the final
            // positions.
            fillCategories();
            compactCategories();
            loadSpecialScanCodes();
            loadCoverCharge();
            replaceControlCharacters();
            warnAboutTerminalLimits();
            ControllaDigest(d, host, log);
            // The summary comes in pieces; only the first is written with the second AddDiskLog
            // argument set to true.
            if (d.settings.DiskLog) {
                const QStringList pieces = ListSummary(d);
                for (qsizetype p = 0; p < pieces.size(); ++p)
                    log.AddDiskLog(pieces[p], p == 0);
            }
        } catch (const FatalLoad &fatal) {
            log.AddLog(fatal.message + kCrLf + u"Impossibile proseguire."_s);
            if (fatal.missingData) {
                const QString hint = whatIsMissing();
                if (!hint.isEmpty())
                    log.AddLog(hint);
            }
            return false;
        } catch (const QvoError &e) {
            // The line names the list from `phase`, which holds the last value set, so an error
            // raised after loadMenuPools still names the menu pools.
            return loadFailed(QString::number(e.number), e.text);
        } catch (const std::exception &e) {
            // Any other exception is reported with number 0 and its what() text.
            return loadFailed(u"0"_s, QString::fromLocal8Bit(e.what()));
        }
        return true;
    }

private:
    bool loadFailed(const QString &number, const QString &text)
    {
        log.AddLog(u"ERRORE: caricamento della lista %1 fallito (%2 - %3)!"_s.arg(phase, number, text) +
                   kCrLf + u"Impossibile proseguire."_s);
        return false;
    }

    // Our own line for the operator of a new database: every list still empty, and the way in;
    // "" when none is (the data is there but none of it can be served: the error line says why).
    QString whatIsMissing()
    {
        QStringList missing;
        try {
            // A QvoError from this query leaves `missing` empty, so no hint line is written.
            missing = host.MissingRestaurantData();
        } catch (const QvoError &) {
            // The count is a courtesy: the load's own error line already went to the log.
        }
        if (missing.isEmpty())
            return {};
        return u"The database holds no %1 to serve the terminals with. Add the restaurant with "
               "\"quarvoctl --db URL import DIR\" (docs/restaurant-files.md), then load it with "
               "\"quarvoctl --db URL event refresh\"; no restart is needed."_s.arg(missing.join(u", "_s));
    }

    // `rs` on its first row; an empty list is fatal with `whenEmpty`.
    static RecordSet required(RecordSet rs, const QString &whenEmpty)
    {
        // Setting missingData makes run() add the hint from whatIsMissing. MoveFirst leaves the
        // cursor on the first row, ready for the caller's Eof loop.
        if (rs.RecordCount() == 0)
            throw FatalLoad{whenEmpty, true};
        rs.MoveFirst();
        return rs;
    }

    // The stored value is the Base64 of a text whose character at 1-based position i was XORed
    // with i*15, and XORing again restores it. For example, a stored first character 'N' (78) XOR
    // 15 gives 'A' (65). A result above 255 means the text was not encoded this way; it is
    // reported with the waiter and the position, never with the password.
    QString decodePassword(const QVariant &stored, qint32 waiterId)
    {
        QString plain;
        try {
            plain = DecodeBase64(NullToStr(stored, QString()));
        } catch (const QvoError &e) {
            // The decoder's own text would quote the stored password in the log.
            throw QvoError(e.number, u"password del cameriere %1 non decodificabile"_s.arg(waiterId));
        }
        for (qsizetype i = 1; i <= plain.size(); ++i) {
            const uint code = plain[i - 1].unicode() ^ uint(i * 15);
            if (code > 255)
                throw QvoError(5, u"Chiamata di routine o argomento non validi (password del cameriere %1, "
                                  u"carattere %2)"_s.arg(QString::number(waiterId), QString::number(i)));
            plain[i - 1] = QChar(char16_t(code));
        }
        return plain;
    }

    // An empty waiter list is fatal. ID must be non-NULL, while other NULL columns become "" or
    // false. The list is built aside and moved in only at the end, so a throw partway through
    // leaves d.Camerieri as it was.
    void loadWaiters()
    {
        phase = u"dei camerieri"_s;
        RecordSet rs = required(host.Waiters(), u"ERRORE: nessun cameriere definito!"_s);
        OneBased<TCameriere> list;
        list.Reserve(rs.RecordCount());
        for (; !rs.Eof(); rs.MoveNext()) {
            TCameriere c;
            c.Id = requiredLng(rs, u"ID"_s);
            c.Nominativo = NullToStr(rs.Field(u"NOMINATIVO"_s), QString());
            c.Passwd = decodePassword(rs.Field(u"PASSWD"_s), c.Id);
            c.ModQuantita = isS(rs, u"MODQUANTITA"_s);
            c.StampRecConti = isS(rs, u"STAMP_REC_CONTI"_s);
            c.LiberaTavolo = isS(rs, u"LIBERATAVOLO"_s);
            list.Append(std::move(c));
        }
        d.Camerieri = std::move(list);
    }

    // Entry 1 is always the default destination with id 1, named by the setting or "Predefinita".
    // The second setting lists "id_name" pieces separated by '|'. For example,
    // "3_Bar|x_Cassa|Sala" appends (3, "Bar"), logs and skips "x_Cassa", and silently skips "Sala"
    // because it has no '_'.
    void loadReceiptDestinations()
    {
        phase = u"delle destinazioni scontrini"_s;
        OneBased<TDestScontrino> list;
        QString predefinita = SettingValue(host, u"7Ext_Rc_EthECRDefaultDesc"_s);
        list.Append({1, predefinita.isEmpty() ? u"Predefinita"_s : predefinita});
        const QString others = SettingValue(host, u"7Ext_Rc_EthECRList"_s);
        if (!others.isEmpty()) {
            for (const QString &piece : others.split(u'|')) {
                const QStringList parts = piece.split(u'_');
                if (parts.size() < 2)
                    continue;
                bool ok = false;
                const qint32 id = parts[0].trimmed().toInt(&ok);
                if (!ok) {
                    log.AddLog(
                        u"ATTENZIONE: stampante scontrini \"%1\" ignorata: \"%2\" non è un numero."_s.arg(
                            piece, parts[0]));
                    continue;
                }
                // Only the text between the first and second '_' becomes the name, so "4_Sala_2"
                // is named "Sala".
                list.Append({id, parts[1]});
            }
        }
        d.DestScontrini = std::move(list);
    }

    static QString joined(const QList<qint32> &codes)
    {
        QStringList texts;
        for (qint32 code : codes)
            texts << QString::number(code);
        return texts.join(u", "_s);
    }

    // Codes listed one per line in a text file.
    QList<qint32> readHiddenCodes(const QString &file, const QString &logCaption)
    {
        const QString text = host.ReadTextFile(file);
        // A missing or empty file gives no codes and writes no disk-log lines.
        if (text.isEmpty())
            return {};
        log.AddDiskLog(u"Analisi del file \"%1\"..."_s.arg(file));
        // Accepts CR LF, LF and lone CR endings. Lines are trimmed before toInt, so " 12 " counts;
        // blank lines are skipped silently and other non-numeric lines are logged.
        static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
        QList<qint32> codes;
        for (const QString &raw : text.split(lineBreak)) {
            const QString line = raw.trimmed();
            bool ok = false;
            const qint32 code = line.toInt(&ok);
            if (ok)
                codes << code;
            else if (!line.isEmpty())
                log.AddDiskLog(u"Riga ignorata nel file \"%1\" (non è un codice): \"%2\""_s.arg(file, line));
        }
        log.AddDiskLog(logCaption + joined(codes));
        return codes;
    }

    void loadTables(const QList<qint32> &hidden)
    {
        phase = u"dei tavoli"_s;
        // The hidden tables are excluded by the host query itself; an empty result is fatal with
        // the missing-data hint.
        RecordSet rs = required(host.TerminalTables(hidden), u"ERRORE: nessun tavolo definito!"_s);
        OneBased<TTavolo> list;
        list.Reserve(rs.RecordCount());
        for (; !rs.Eof(); rs.MoveNext()) {
            TTavolo t;
            t.Codice = requiredLng(rs, u"CODICE"_s);
            // A table without a position is shown by its code.
            t.Posizione = NullToStr(rs.Field(u"POSIZIONE"_s), QString::number(t.Codice));
            // SERVIZIO is stored as a percentage, so 10 becomes 0.1; NULL gives 0.
            t.Servizio = NullToDbl(rs.Field(u"SERVIZIO"_s), 0) / 100;
            list.Append(std::move(t));
        }
        d.Tavoli = std::move(list);
    }

    void loadCategories()
    {
        phase = u"delle categorie"_s;
        RecordSet rs = required(host.Categories(hiddenCategories), u"ERRORE: nessuna categoria definita!"_s);
        OneBased<TCategoria> list;
        list.Reserve(rs.RecordCount());
        for (; !rs.Eof(); rs.MoveNext()) {
            TCategoria c;
            c.Codice = requiredLng(rs, u"CODICE"_s);
            // A category without a name is shown by its code.
            c.Categoria = NullToStr(rs.Field(u"CATEGORIA"_s), QString::number(c.Codice));
            // A NULL scancode becomes 0; whether a value is mapped is decided by
            // ScanCodeTable::InRange in compactCategories.
            c.ScanCode = qint32(NullToLng(rs.Field(u"SCANCODE"_s), 0));
            list.Append(std::move(c));
        }
        d.Categorie = std::move(list);
    }

    // Writes a scancode entry; a key that already pointed elsewhere is reassigned with a disk-log line,
    // so duplicate scancodes in the database can be traced.
    void assignScanCode(qint32 scanCode, qint32 entry, const QString &owner)
    {
        // `slot` refers into d.ScanCodes, so assigning it updates the table. 0 means free, and
        // rewriting the same entry logs nothing.
        qint32 &slot = d.ScanCodes(scanCode);
        if (slot != 0 && slot != entry)
            log.AddDiskLog(u"CaricaListe: scancode %1 già assegnato (%2), ora assegnato a %3"_s.arg(
                QString::number(scanCode), describeScanCodeEntry(slot), owner));
        slot = entry;
    }

    // Positive entries are 1-based dish indices and negative entries are negated category indices;
    // an entry that matches neither list is shown as its number.
    QString describeScanCodeEntry(qint32 entry) const
    {
        if (entry > 0 && d.Piatti.Contains(entry))
            return u"piatto \"%1\""_s.arg(d.Piatti(entry).Descrizione);
        if (entry < 0 && d.Categorie.Contains(-entry))
            return u"categoria \"%1\""_s.arg(d.Categorie(-entry).Categoria);
        return QString::number(entry);
    }

    // Fills d.Piatti in record order, so each dish's index is its 1-based position. That index is
    // what the code map, the scancode table, the categories and the pools store. The +2 in Reserve
    // covers the two pseudo dishes appended after the records.
    void loadDishes()
    {
        phase = u"dei piatti"_s;
        RecordSet rs = required(host.Dishes(hiddenCategories), u"ERRORE: nessun piatto definito!"_s);
        d.Piatti.Clear();
        d.Piatti.Reserve(rs.RecordCount() + 2);
        dishIndexByCode.clear();
        for (; !rs.Eof(); rs.MoveNext()) {
            TPiatto p;
            p.Codice = requiredLng(rs, u"CODICE"_s);
            p.Categoria = qint32(NullToLng(rs.Field(u"CATEGORIA"_s), -1));
            const QString breve = NullToStr(rs.Field(u"DESCBREVE"_s), QString());
            // The short description is used unless it is blank; DESCBREVE "  " falls back to
            // DESCRIZIONE.
            p.Descrizione =
                breve.trimmed().isEmpty() ? NullToStr(rs.Field(u"DESCRIZIONE"_s), QString()) : breve;
            p.ScanCode = qint32(NullToLng(rs.Field(u"SCANCODE"_s), 0));
            p.Variazione = isS(rs, u"VARIAZIONE"_s);
            p.Menu = isS(rs, u"MENU"_s);
            p.SeqDef = qint32(NullToLng(rs.Field(u"SEQDEF"_s), -1));
            d.Piatti.Append(std::move(p));
            // The dish just appended is the last one, so its index equals the count.
            const qint32 index = d.Piatti.Count();
            const TPiatto &added = d.Piatti(index);
            if (!dishIndexByCode.contains(added.Codice)) // IndicePiatto gives the first of duplicate codes
                dishIndexByCode.insert(added.Codice, qint32(index));
            // Dish scancodes are written before any category's, so a category that shares a
            // scancode later takes over the slot, with a log line.
            if (ScanCodeTable::InRange(added.ScanCode))
                assignScanCode(added.ScanCode, qint32(index), u"piatto \"%1\""_s.arg(added.Descrizione));
        }
        // Pseudo dishes SOTTOC and LCARD have code -1 and category -1. They never enter
        // dishIndexByCode, so no pool can include them, and loadCoverCharge skips them because
        // their code is not positive.
        for (const QString &name : {u"SOTTOC"_s, u"LCARD"_s}) {
            TPiatto pseudo;
            pseudo.Codice = -1;
            pseudo.Categoria = -1;
            pseudo.Descrizione = name;
            pseudo.ScanCode = 0;
            pseudo.SeqDef = 0;
            d.Piatti.Append(std::move(pseudo));
        }
        // With 40 real dishes, SOTTOC is at index 41 and LCARD at 42.
        d.IdxPiattoSottoconto = d.Piatti.Count() - 1;
        d.IdxPiattoLCard = d.Piatti.Count();
    }

    // Only dishes flagged Menu are queried; a dish with no pools loses the flag, so fillCategories
    // files it as a plain dish. Pool members are mapped from dish codes to indices through
    // dishIndexByCode. Codes not loaded map to -1 and are dropped, and a pool left empty is fatal
    // without the missing-data hint.
    void loadMenuPools()
    {
        phase = u"dei pool dei piatti Menu"_s;
        for (TPiatto &dish : d.Piatti) {
            if (!dish.Menu)
                continue;
            RecordSet pools = host.MenuPools(dish.Codice, hiddenCategories);
            if (pools.RecordCount() == 0) {
                dish.Menu = false;
                continue;
            }
            OneBased<TPoolMenu> list;
            for (pools.MoveFirst(); !pools.Eof(); pools.MoveNext()) {
                TPoolMenu pool;
                pool.Id = requiredLng(pools, u"ID"_s);
                pool.Descrizione = NullToStr(pools.Field(u"DESCRIZIONE"_s), QString());
                // A pool without a count is chosen from once.
                pool.Ricorrenze = qint32(NullToLng(pools.Field(u"RICORRENZE"_s), 1));
                pool.QvoFile = QvoFileOf(pool.Id);
                RecordSet members = host.PoolDishes(pool.Id, hiddenCategories);
                for (members.MoveFirst(); !members.Eof(); members.MoveNext()) {
                    const qint32 index = dishIndexByCode.value(requiredLng(members, u"IDPIATTO"_s), -1);
                    if (index > 0)
                        pool.Piatti.Append(index);
                }
                if (pool.Piatti.IsEmpty())
                    throw FatalLoad{
                        u"ERRORE: il pool \"%1\" del piatto menù \"%2\" è vuoto o contiene tutti piatti "
                        u"obsoleti o non reperibili!"_s.arg(pool.Descrizione, dish.Descrizione)};
                list.Append(std::move(pool));
            }
            dish.Pool = std::move(list);
        }
    }

    // Groups the dish indices by category code once, then sorts each category's dishes into three
    // lists. A variation goes to Variazioni even if it is also Menu, a menu dish goes to
    // PiattiMenu, and the rest go to Piatti. A category holding only variations counts as empty:
    // it is logged, cleared and given code -1.
    void fillCategories()
    {
        QHash<qint32, QList<qint32>> dishesByCategory;
        for (qint32 i = 1; i <= d.Piatti.Count(); ++i)
            dishesByCategory[d.Piatti(i).Categoria].append(qint32(i));
        for (TCategoria &c : d.Categorie) {
            c.Piatti.Clear();
            c.PiattiMenu.Clear();
            c.Variazioni.Clear();
            for (qint32 index : dishesByCategory.value(c.Codice)) {
                const TPiatto &p = d.Piatti(index);
                (p.Variazione ? c.Variazioni : p.Menu ? c.PiattiMenu : c.Piatti).Append(index);
            }
            if (c.NumPiatti() + c.NumPiattiMenu() == 0) {
                log.AddDiskLog(
                    u"CaricaListe: la categoria \"%1\" (codice %2) non contiene alcun piatto => Ignorata"_s
                        .arg(c.Categoria, QString::number(c.Codice)));
                c.Variazioni.Clear();
                c.Codice = -1;
                c.Categoria.clear();
            }
        }
    }

    // Keeps, in their order, the categories with plain or menu dishes; if none is left, the load
    // is fatal with the missing-data hint. Category i is then written as entry -i; for example,
    // the third kept category with scancode 12 sets ScanCodes(12) to -3.
    void compactCategories()
    {
        OneBased<TCategoria> kept;
        for (TCategoria &c : d.Categorie)
            if (c.NumPiatti() + c.NumPiattiMenu() > 0)
                kept.Append(std::move(c));
        d.Categorie = std::move(kept);
        if (d.Categorie.IsEmpty())
            throw FatalLoad{u"ERRORE: nessuna delle categorie contiene piatti!"_s, true};
        for (qint32 i = 1; i <= d.Categorie.Count(); ++i) {
            const TCategoria &c = d.Categorie(i);
            if (ScanCodeTable::InRange(c.ScanCode))
                assignScanCode(c.ScanCode, qint32(-i), u"categoria \"%1\""_s.arg(c.Categoria));
        }
    }

    // Adds every function key in kSpecialKeys order, each read as a number setting. PCARD and
    // LCARD are forced to 0 when cards are off or tables are split, and the single warning after
    // the loop appears only if one of them had a non-zero setting. A MEX value outside the
    // scancode table disables incoming messages; this method never sets MessaggiDisabilitati back
    // to false.
    void loadSpecialScanCodes()
    {
        for (const auto &[key, configKey] : kSpecialKeys) {
            const QString name = QString::fromUtf16(key);
            qint32 value = qint32(NumberSetting(host, QString::fromUtf16(configKey)));
            if (name == u"PCARD"_s || name == u"LCARD"_s) {
                if (!d.settings.CardAttive || d.settings.TavoliFrazionati) {
                    if (value != 0)
                        cardKeysDisabled = true;
                    value = 0;
                }
            }
            d.SpecialScanCodes.Add(name, value);
            if (name == u"MEX"_s && !d.MessaggiDisabilitati && !ScanCodeTable::InRange(value)) {
                d.MessaggiDisabilitati = true;
                log.AddLog(u"ATTENZIONE: scancode per la lettura dei messaggi non valido/impostato! Messaggi "
                           u"in arrivo "
                           u"disabilitati."_s);
            }
        }
        if (cardKeysDisabled)
            log.AddLog(
                u"ATTENZIONE: scancode P.CARD e L.CARD disabilitati (funzioni card non attive o tavoli "
                u"frazionati)."_s);
    }

    // Maps four cover-charge dish codes from the settings to dish indices, all starting at -1.
    // Codes below 1 count as not configured, and if all four are, the function stays off without a
    // warning.
    void loadCoverCharge()
    {
        qint32 *const indices[] = {&d.Coperto.IdxCoperto, &d.Coperto.IdxCopertoColazione,
                                   &d.Coperto.IdxCopertoPranzo, &d.Coperto.IdxCopertoCena};
        const QString keys[] = {u"R_CodCoperto"_s, u"R_CopertoColazione"_s, u"R_CopertoPranzo"_s,
                                u"R_CopertoCena"_s};
        qint32 codes[4];
        bool anyConfigured = false;
        for (int k = 0; k < 4; ++k) {
            *indices[k] = -1;
            codes[k] = NumberSetting(host, keys[k]);
            anyConfigured = anyConfigured || codes[k] >= 1;
        }
        if (!anyConfigured)
            return;
        for (qint32 i = 1; i <= d.Piatti.Count(); ++i) {
            const TPiatto &p = d.Piatti(i);
            if (p.Codice <= 0)
                continue;
            // When a code matches several dishes, the last one's index wins, unlike
            // dishIndexByCode, which keeps the first.
            for (int k = 0; k < 4; ++k)
                if (p.Codice == codes[k])
                    *indices[k] = i;
        }
        bool anySet = false;
        for (qint32 *index : indices) {
            // A variation dish cannot be a cover charge and goes back to -1; the warning below
            // appears only when all four end at -1.
            if (*index > 0 && d.Piatti(*index).Variazione)
                *index = -1;
            anySet = anySet || *index != -1;
        }
        if (!anySet)
            log.AddLog(u"Nessuno dei codici piatto specificati per la funzione di \"Coperto automatico\" è "
                       u"esistente/valido: la funzione non sarà operativa."_s);
    }

    // The names that become rows of the terminals' lists, with their control characters replaced by
    // blanks: a CR would make an extra row, so that every following row no longer matched its
    // element and the waiter got another dish than the one chosen; a byte 3 would start a link. One
    // warning per load tells the restaurant which text to mend.
    void replaceControlCharacters()
    {
        qint32 replaced = 0;
        QString first;
        auto clean = [&](QString &text) {
            bool found = false;
            for (QChar &c : text) {
                if (c.category() == QChar::Other_Control) {
                    c = u' ';
                    found = true;
                }
            }
            // `first` keeps the first changed name after its replacement, so the warning shows it
            // with blanks.
            if (found && replaced++ == 0)
                first = text;
        };
        for (TCameriere &c : d.Camerieri)
            clean(c.Nominativo);
        for (TDestScontrino &s : d.DestScontrini)
            clean(s.Descrizione);
        for (TTavolo &t : d.Tavoli)
            clean(t.Posizione);
        for (TCategoria &c : d.Categorie)
            clean(c.Categoria);
        for (TPiatto &p : d.Piatti) {
            clean(p.Descrizione);
            for (TPoolMenu &pool : p.Pool)
                clean(pool.Descrizione);
        }
        if (replaced > 0)
            log.AddLog(u"ATTENZIONE: %1 nomi per le liste dei palmari contengono caratteri di controllo, "
                       u"sostituiti da spazi (il primo: \"%2\")."_s.arg(QString::number(replaced), first));
    }

    // The terminals cannot hold what lies beyond these limits; the restaurant is told what it loses.
    void warnAboutTerminalLimits()
    {
        // Counts categories with a positive scancode, the same test functionKeys in MacroCatalogue
        // applies before capping at kMaxKeyedCategories.
        qint32 keyed = 0;
        for (const TCategoria &c : d.Categorie)
            if (c.ScanCode > 0)
                ++keyed;
        if (keyed > kMaxKeyedCategories)
            log.AddLog(u"ATTENZIONE: %1 categorie hanno uno scancode ma il touchpad dei palmari ne gestisce "
                       u"al massimo "
                       u"%2: i tasti delle categorie oltre la %2ª non apriranno la lista dei piatti."_s.arg(
                           QString::number(keyed), QString::number(kMaxKeyedCategories)));
        // Categorie has been compacted by now, so its count is the number of categories that have
        // dishes.
        if (d.Categorie.Count() > kMaxCategoryLists)
            log.AddLog(u"ATTENZIONE: %1 categorie con piatti ma i palmari ne gestiscono al massimo %2: le "
                       u"categorie oltre "
                       u"la %2ª non vengono inviate ai palmari."_s.arg(QString::number(d.Categorie.Count()),
                                                                       QString::number(kMaxCategoryLists)));
    }

    Dati &d;
    HostServer &host;
    Logger &log;
    // The list currently being loaded, quoted by loadFailed.
    QString phase;
    QList<qint32> hiddenCategories;
    // Maps a dish code to its first 1-based index in d.Piatti; built by loadDishes and read by
    // loadMenuPools.
    QHash<qint32, qint32> dishIndexByCode;
    // Set when a configured PCARD or LCARD value is dropped, so one warning covers both.
    bool cardKeysDisabled = false;
};

} // namespace

// Each call builds a new ListLoader, so nothing carries over between loads except what is stored
// in `d`.
bool CaricaListe(Dati &d, HostServer &host, Logger &log)
{
    return ListLoader(d, host, log).run();
}

} // namespace quarvo
