/*
 * Writes the macro set of one terminal through QvoDriver. MacroWriter::run first sends the
 * telegram that step() logs as clearing the stored macros. It then sends the two touchpad layout
 * macros when the layout file is usable, the screen building blocks, the function-key macros built
 * from d.Categorie, and the dialogue screens. Each macro is its own telegram, opened with the
 * macro number as a single character, and several macros call others by number. InviaMacro reports
 * any QvoError or std::exception through the context, so a failure stops the sequence at the macro
 * being sent.
 */
#include "content/MacroCatalogue.h"

#include "common/Macros.h"
#include "common/QvoError.h"
#include "common/TextCodecs.h"
#include "common/TouchCodes.h"
#include "content/Dati.h"
#include "content/ListIds.h"
#include "host/HostServer.h"
#include "link/QvoDriver.h"
#include "log/Logger.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// Builds a string of raw character codes, one QChar each.
QString bytes(std::initializer_list<char16_t> codes)
{
    QString text;
    for (char16_t c : codes)
        text += QChar(c);
    return text;
}

// A layout is only sent when every hexadecimal digit that makes up the sent characters is valid:
// the decoder reads anything else (lower case included) as 0 and the terminal would get a broken
// touch pad. Returns the 1-based position of the first bad digit, 0 when there is none.
qsizetype firstBadHexDigit(const QString &hex)
{
    // Only hex digits from the 401st up to 2*kMinLayoutLength are checked. They decode the
    // characters from position 200 on, which the TOUCHPADLAYOUT macros send; the first 400 digits
    // are never sent.
    const qsizetype end = std::min<qsizetype>(hex.size(), 2 * kMinLayoutLength);
    for (qsizetype i = 2 * 200; i < end; ++i) {
        const QChar c = hex.at(i);
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return i + 1;
    }
    return 0;
}

class MacroWriter
{
public:
    // The log prefix for terminal 3 is "[3/-]".
    MacroWriter(const ContentContext &context, qint32 terminalNumber)
        : ctx(context), d(context.dati), qvo(context.qvo), terminal(terminalNumber),
          prefix(u"[%1/-]"_s.arg(terminalNumber))
    {
    }

    void run()
    {
        step(u" Cancellazione macro memorizzate sul palmare"_s);
        qvo.BeginTelegram(terminal, InstrScreen);
        qvo.Cmd(cmd::DropStore, {2});
        qvo.SendBulkTelegram(terminal);

        const QString layout = readLayout();
        // Without a usable layout, the two layout macros are not sent at all; readLayout has
        // already logged why.
        if (!layout.isEmpty()) {
            macro(macro::TOUCHPADLAYOUT1, u"TOUCHPADLAYOUT1"_s, [&] {
                qvo.SetName(bytes({27, 250, 5}));
                // Sends decoded characters 200 to 399 (0-based); the second macro sends 400 to
                // 599.
                qvo.SetName(layout.mid(200, 200));
            });
            macro(macro::TOUCHPADLAYOUT2, u"TOUCHPADLAYOUT2"_s, [&] {
                qvo.SetName(bytes({27, 250, 6}));
                qvo.SetName(layout.mid(400, 200));
            });
        }
        screens();
        functionKeys();
        dialogueScreens();
    }

private:
    void step(const QString &text) { ctx.log.AddDiskLog(prefix + text); }

    // The disk-log line goes out before the telegram, so after a failure the last step logged
    // names the macro that was being sent.
    void macro(qint32 number, const QString &name, const std::function<void()> &body)
    {
        step(u" Invio macro "_s + name);
        qvo.BeginTelegram(terminal, InstrDefineMacro);
        qvo.SetName(QString(QChar(char16_t(number))));
        body();
        qvo.SendBulkTelegram(terminal);
    }

    // The decoded layout, or "" when there is none to send (logged for the operator).
    QString readLayout()
    {
        const QString hex = ctx.host.ReadLayoutFile(kLayoutFile);
        if (hex.isEmpty()) {
            ctx.log.AddLog(
                u"ATTENZIONE: impossibile trovare il file contenente il layout del touchpad (%1)!"_s.arg(
                    kLayoutFile));
            return {};
        }
        const QString layout = DecodeHex(hex);
        const QString invalid =
            u"ATTENZIONE: il file contenente il layout del touchpad (%1) non è valido!"_s.arg(kLayoutFile);
        // Length is checked on the decoded text, two hex digits per character; the digit check
        // follows only when it passes.
        if (layout.size() < kMinLayoutLength) {
            ctx.log.AddLog(invalid + u" (%1 caratteri decodificati, ne servono %2)"_s.arg(
                                         QString::number(layout.size()), QString::number(kMinLayoutLength)));
            return {};
        }
        // `bad` is 1-based, hence at(bad - 1) for the quoted digit.
        if (const qsizetype bad = firstBadHexDigit(hex)) {
            ctx.log.AddLog(invalid +
                           u" (carattere \"%1\" in posizione %2: sono ammesse solo le cifre 0-9 e A-F)"_s.arg(
                               QString(hex.at(bad - 1)), QString::number(bad)));
            return {};
        }
        return layout;
    }

    // Prompts and message texts go through ConvertText; titles are passed as they are.
    void inputField(qint32 length, const QString &prompt) { qvo.InputField(length, qvo.ConvertText(prompt)); }
    void messageBox(qint32 style, const QString &title, const QString &text)
    {
        qvo.MessageBox(style, title, qvo.ConvertText(text));
    }
    void confirm(qint32 number, const QString &name, const QString &text)
    {
        macro(number, name, [&] { messageBox(kMsgBoxYesNo, u"CONFERMA"_s, text); });
    }
    void button(qint32 x, qint32 y, qint32 width, qint32 code, const QString &label,
                const QString &listId = {})
    {
        qvo.Cmd(cmd::Button, {qint32(x), qint32(y), qint32(width), qint32(code), label, listId});
    }
    // Buttons of the fixed menus carry a terminating byte 0 after the label.
    void menuButton(qint32 x, qint32 y, qint32 width, qint32 code, const QString &label,
                    const QString &listId = {})
    {
        button(x, y, width, code, label + QChar(0), listId);
    }
    void touchpadKey(qint32 scanCode, qint32 action, qint32 parameter, const QString &listId)
    {
        qvo.Cmd(cmd::TouchpadKey, {qint32(scanCode), qint32(action), qint32(parameter), listId});
    }
    void showList(const QString &id) { qvo.ShowList(id, 1, QString()); }

    // Building blocks called by other macros: RESETNCLEAR from INITQUARVO and MENUTAVOLI,
    // ENABLENGETSTRING from the order areas, and MSGCATVUOTA from category keys that open no list.
    void screens()
    {
        macro(macro::RESETNCLEAR, u"RESETNCLEAR"_s, [&] {
            qvo.DefineWindow(0, 0, 0, 160, 160);
            qvo.ClearWindow();
            qvo.Cmd(cmd::ResetScreen);
            qvo.Cmd(cmd::KeyLinkMode);
        });
        macro(macro::ENABLENGETSTRING, u"ENABLENGETSTRING"_s, [&] {
            qvo.Cmd(cmd::KeyString);
            qvo.Cmd(cmd::KeyLinkMode);
            qvo.Cmd(cmd::GoAhead);
        });
        macro(macro::KEYLINKMODE0, u"KEYLINKMODE0"_s, [&] { qvo.Cmd(cmd::KeyLinkMode, {0}); });
        macro(macro::GETCARD, u"GETCARD"_s, [&] { inputField(10, u"CODICE CARD:"_s); });
        macro(macro::GETCODICEP, u"GETCODICEP"_s, [&] { inputField(9, u"CODICE PIATTO:"_s); });
        macro(macro::TOUCHPADKEYCODES, u"TOUCHPADKEYCODES"_s,
              [&] { qvo.Cmd(cmd::TouchpadKeyCodes, {QByteArray(99, char(20))}); });
        // Same 99 entries as TOUCHPADKEYCODES, all set to 0.
        macro(macro::TOUCHPADKEYCODESRESET, u"TOUCHPADKEYCODESRESET"_s,
              [&] { qvo.Cmd(cmd::TouchpadKeyCodes, {QByteArray(99, char(0))}); });
        macro(macro::MSGCATVUOTA, u"MSGCATVUOTA"_s, [&] {
            qvo.Cmd(cmd::KeyLinkMode, {0});
            messageBox(kMsgBoxNotice, u"ATTENZIONE"_s,
                       u"La categoria richiesta non contiene alcun piatto selezionabile tramite lista."_s);
        });
    }

    // `position` is the category's 1-based index in d.Categorie, which CategoryListId turns into
    // the list id; it keeps counting across categories that have no scancode.
    struct KeyedCategory
    {
        qint32 position;
        const TCategoria *category;
    };

    // Key definitions (or resets) of the FUNZ key when `withFunz` and of the given categories.
    void keys(const std::vector<KeyedCategory> &categories, bool withFunz, bool reset)
    {
        const qint32 funz = d.SpecialScanCodes.Value(u"FUNZ"_s);
        // FUNZ is left out when its scancode is not positive.
        if (withFunz && funz > 0)
            reset ? touchpadKey(funz, 0, 0, {}) : touchpadKey(funz, 6, 5, u"FUNZ"_s);
        for (const KeyedCategory &k : categories) {
            if (reset)
                touchpadKey(k.category->ScanCode, 0, 0, {});
            else if (k.category->NumPiatti() > 0 && k.position <= kMaxCategoryLists)
                touchpadKey(k.category->ScanCode, 6, 5, CategoryListId(u'P', k.position));
            else
                touchpadKey(k.category->ScanCode, 2, macro::MSGCATVUOTA, {});
        }
    }

    // Takes the categories with a positive scancode in list order, at most kMaxKeyedCategories. Up
    // to kKeysPerPage of them go straight into TOUCHPADFUNC and its reset. More are split into
    // page macros numbered from TOUCHPADFUNCBASE and TOUCHPADFUNCBASERESET, with FUNZ only on page
    // 0, and TOUCHPADFUNC then calls each page in turn.
    void functionKeys()
    {
        std::vector<KeyedCategory> keyed;
        for (qint32 i = 1; i <= d.Categorie.Count() && qint32(keyed.size()) < kMaxKeyedCategories; ++i)
            if (d.Categorie(i).ScanCode > 0)
                keyed.push_back({i, &d.Categorie(i)});
        const qint32 count = qint32(keyed.size());
        if (count <= kKeysPerPage) {
            macro(macro::TOUCHPADFUNC, u"TOUCHPADFUNC"_s, [&] { keys(keyed, true, false); });
            macro(macro::TOUCHPADFUNCRESET, u"TOUCHPADFUNCRESET"_s, [&] { keys(keyed, true, true); });
            return;
        }
        // Index of the last page: 25 keyed categories at 10 a page give 2 (pages of 10, 10 and 5),
        // while exactly 20 give 1, so no empty page is sent.
        const qint32 lastPage = count % kKeysPerPage == 0 ? count / kKeysPerPage - 1 : count / kKeysPerPage;
        for (qint32 p = 0; p <= lastPage; ++p) {
            const auto first = keyed.begin() + p * kKeysPerPage;
            const std::vector<KeyedCategory> page(first,
                                                  first + std::min(kKeysPerPage, count - p * kKeysPerPage));
            macro(macro::TOUCHPADFUNCBASE + p, u"TOUCHPADFUNCBASE(%1)"_s.arg(p),
                  [&] { keys(page, p == 0, false); });
            macro(macro::TOUCHPADFUNCBASERESET + p, u"TOUCHPADFUNCBASERESET(%1)"_s.arg(p),
                  [&] { keys(page, p == 0, true); });
        }
        // The page macros are sent before these two, which only call them by number.
        macro(macro::TOUCHPADFUNC, u"TOUCHPADFUNC"_s, [&] {
            for (qint32 p = 0; p <= lastPage; ++p)
                qvo.CallMacro(macro::TOUCHPADFUNCBASE + p);
        });
        macro(macro::TOUCHPADFUNCRESET, u"TOUCHPADFUNCRESET"_s, [&] {
            for (qint32 p = 0; p <= lastPage; ++p)
                qvo.CallMacro(macro::TOUCHPADFUNCBASERESET + p);
        });
    }

    void dialogueScreens()
    {
        // Defines the strings 0 to 5, enables lists and input, and ends by clearing the screen
        // through RESETNCLEAR.
        macro(macro::INITQUARVO, u"INITQUARVO"_s, [&] {
            qvo.CallMacro(macro::TOUCHPADLAYOUT1);
            qvo.CallMacro(macro::TOUCHPADLAYOUT2);
            qvo.CallMacro(macro::TOUCHPADKEYCODESRESET);
            qvo.Cmd(cmd::DisplayMode, {4});
            qvo.Cmd(cmd::KeysReady);
            qvo.Cmd(cmd::MessagesEnabled, {0});
            qvo.DefineString(0, u"SI"_s);
            qvo.DefineString(1, u"NO"_s);
            qvo.DefineString(2, u"OK"_s);
            qvo.DefineString(3, u"ANNULLA"_s);
            qvo.DefineString(4, u"Numero:"_s);
            // Only the string with an accented letter goes through ConvertText.
            qvo.DefineString(5, qvo.ConvertText(u"Quantità:"_s));
            qvo.ListHeader(0, 1);
            qvo.Cmd(cmd::StartLists);
            qvo.Cmd(cmd::StartInput);
            qvo.Cmd(cmd::TextScreen);
            qvo.CallMacro(macro::RESETNCLEAR);
        });
        macro(macro::SELCAMERIERE, u"SELCAMERIERE"_s, [&] {
            showList(u"CAME"_s);
            qvo.Cmd(cmd::GoAhead, {0, 255, 255});
        });
        macro(macro::PWDCAMERIERE, u"PWDCAMERIERE"_s, [&] {
            inputField(14, u"PASSWORD:"_s);
            qvo.Cmd(cmd::GoAhead);
        });
        macro(macro::SELDESTSCONTRINI, u"SELDESTSCONTRINI"_s, [&] {
            showList(u"DSCO"_s);
            qvo.Cmd(cmd::GoAhead);
        });
        macro(macro::MENUTAVOLI, u"MENUTAVOLI"_s, [&] {
            qvo.CallMacro(macro::RESETNCLEAR);
            qvo.SetTextStyle(65, 1, 0);
            qvo.GotoXY(1, 1);
            // Only LISTA TAVOLI carries a list id, TAVO; the other two buttons report their touch
            // code alone.
            menuButton(10, 30, 140, touch::TableList, u"LISTA TAVOLI"_s, u"TAVO"_s);
            menuButton(10, 70, 140, touch::TableNumber, u"DIGITA  NUMERO"_s);
            menuButton(10, 110, 140, touch::TableStatus, u"STATO TAVOLI"_s);
            qvo.Cmd(cmd::KeyString);
            qvo.Cmd(cmd::GoAhead);
        });
        macro(macro::SELNUMTAVOLO, u"SELNUMTAVOLO"_s, [&] { inputField(9, u"NUMERO TAVOLO:"_s); });
        macro(macro::APERTURATAVOLO, u"APERTURATAVOLO"_s, [&] {
            qvo.ClearWindow();
            qvo.Cmd(cmd::TextScreen);
            qvo.Cmd(cmd::TextCursor);
            qvo.SetTextStyle(65, 65, 0);
            qvo.GotoXY(2, 3);
            qvo.PrintText(u"APERTURA  TAVOLO"_s);
            qvo.GotoXY(2, 5);
            qvo.SetTextStyle(65, 1, 0);
            qvo.PrintText(u"Attendere prego..."_s);
        });
        macro(macro::SETSEQ, u"SETSEQ"_s, [&] { inputField(1, u"SEQUENZA:"_s); });
        macro(macro::ORDINIMENU1, u"ORDINIMENU1"_s, [&] {
            qvo.DefineWindow(1, 0, 0, 160, 14);
            for (char16_t arrow : {char16_t(31), char16_t(30)}) {
                qvo.Cmd(cmd::BeginTouchKey);
                qvo.PrintText(QString(QChar(arrow)) + u" "_s);
                qvo.Cmd(cmd::EndTouchKey);
            }
            qvo.Cmd(cmd::TouchArea, {0, 0, 159, 13});
        });
        macro(macro::ORDINIMENU2, u"ORDINIMENU2"_s, [&] {
            qvo.DefineWindow(2, 0, 132, 160, 28);
            menuButton(0, 134, 40, touch::Menu, u"MENU"_s, u"MENU"_s);
            menuButton(40, 134, 40, touch::Canc, u"CANC"_s);
            menuButton(80, 134, 40, touch::Ok, u"OK"_s);
            menuButton(120, 134, 40, touch::List, u"LIST"_s, u"LIST"_s);
            qvo.Cmd(cmd::TouchArea, {0, 132, 159, 159});
        });
        // The two order layouts differ only in where the list ends and the scroll bar starts.
        macro(macro::ORDINI0, u"ORDINI0"_s, [&] { orderArea(149, 150); });
        macro(macro::ORDINI1, u"ORDINI1"_s, [&] { orderArea(151, 152); });
        macro(macro::TASTIERA0, u"TASTIERA0"_s, [&] {
            qvo.Cmd(cmd::TextLength, {14});
            qvo.DefineWindow(3, 0, 20, 160, 140);
            qvo.Cmd(cmd::TextPrompt, {u"DESCRIZIONE:"_s});
            // Letters take slots 0 to 25, so A is at the top left and H starts the second row.
            for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
                keyboardKey(letter - u'A', letter, QString(QChar(letter)));
        });
        macro(macro::TASTIERA1, u"TASTIERA1"_s, [&] {
            // Digits fill slots 26 to 35, then '.', end, CL and OK take 36 to 39: six rows in all.
            qint32 slot = 26;
            for (char16_t digit = u'0'; digit <= u'9'; ++digit)
                keyboardKey(slot++, digit, QString(QChar(digit)));
            keyboardKey(slot++, u'.', u"."_s);
            keyboardKey(slot++, touch::KeyboardEnd, QString(QChar(17)));
            keyboardKey(slot++, touch::KeyboardClear, u"CL"_s);
            keyboardKey(slot, touch::KeyboardOk, u"OK"_s);
            for (int command : {cmd::KeyboardLayout, cmd::KeyboardMode, cmd::KeyboardInput, cmd::KeyString,
                                cmd::KeysReady, cmd::KeyboardShow})
                qvo.Cmd(command);
        });
        confirm(macro::CANCELLAORDINI, u"CANCELLAORDINI"_s,
                u"Cancellare tutti gli ordini inseriti in questa sessione?"_s);
        confirm(macro::RESETCARD, u"RESETCARD"_s, u"Resettare la card attiva per il conto corrente?"_s);
        confirm(macro::STAMPAPR, u"STAMPAPR"_s,
                u"Chiudere il tavolo e stampare la Proforma definitiva del conto?"_s);
        confirm(macro::STAMPAPC, u"STAMPAPC"_s, u"Chiudere il tavolo e stampare il pre-conto?"_s);
        confirm(macro::STAMPARF, u"STAMPARF"_s,
                u"Chiudere il tavolo e stampare la Ricevuta Fiscale del conto?"_s);
        confirm(macro::STAMPASC, u"STAMPASC"_s, u"Chiudere il tavolo e stampare lo Scontrino del conto?"_s);
        confirm(macro::STAMPAPRBT, u"STAMPAPRBT"_s,
                u"Chiudere il tavolo e stampare la Proforma BlueTooth del conto?"_s);
        confirm(macro::STAMPAPRBTSC, u"STAMPAPRBTSC"_s,
                u"Chiudere il tavolo e stampare la Proforma BlueTooth e lo Scontrino del conto?"_s);
        confirm(macro::STAMPARFBT, u"STAMPARFBT"_s,
                u"Chiudere il tavolo e stampare la Ricevuta Fiscale BlueTooth del conto?"_s);
        confirm(macro::LIBERATAVOLO, u"LIBERATAVOLO"_s, u"Chiudere e liberare il tavolo corrente?"_s);
        macro(macro::ADDEBITACAMERA, u"ADDEBITACAMERA"_s, [&] { inputField(9, u"CAMERA:"_s); });
        confirm(macro::AVANZASEQUENZA, u"AVANZASEQUENZA"_s,
                u"Chiudere il tavolo e avanzare alla prossima sequenza?"_s);
        macro(macro::CSEP_LISTAPIATTI, u"CSEP_LISTAPIATTI"_s, [&] {
            showList(u"CSEP"_s);
            qvo.Cmd(cmd::GoAhead);
        });
        macro(macro::CSEP_TAVOLOVUOTO, u"CSEP_TAVOLOVUOTO"_s, [&] {
            messageBox(
                kMsgBoxNotice, u"CONTO SEPARATO"_s,
                u"Il tavolo non contiene (più) alcun piatto: disattivazione modalità conto separato."_s);
        });
        macro(macro::CSEP_TIPODOC, u"CSEP_TIPODOC"_s, [&] {
            showList(u"CSTD"_s);
            qvo.Cmd(cmd::GoAhead);
        });
        macro(macro::CSEP_CARD, u"CSEP_CARD"_s, [&] {
            qvo.SetTextStyle(65, 1, 0);
            qvo.Cmd(cmd::TextCursor);
            qvo.GotoXY(1, 3);
            qvo.PrintText(u"Avvicinare la card"_s);
            qvo.GotoXY(1, 4);
            qvo.PrintText(u"al lettore"_s);
            qvo.Cmd(cmd::ReadCard);
        });
        macro(macro::CSEP_NOCARD, u"CSEP_NOCARD"_s, [&] {
            messageBox(kMsgBoxNotice, u"ATTENZIONE"_s, u"Card non rilevata o operazione interrotta!"_s);
        });
        confirm(macro::CSEP_CONFERMA, u"CSEP_CONFERMA"_s, u"Procedere con la stampa del conto?"_s);
        macro(macro::CSEP_NOPRINT, u"CSEP_NOPRINT"_s, [&] {
            messageBox(kMsgBoxNotice, u"ERRORE"_s,
                       u"Errore durante la stampa: il conto NON è stato stampato correttamente!"_s);
        });
    }

    // The order list area and its scroll bar, the list ending at row `listEnd`.
    void orderArea(qint32 listEnd, qint32 barStart)
    {
        // Both areas span the full width 0 to 159; the list starts at row 104 and the bar reaches
        // the bottom row, 159.
        qvo.Cmd(cmd::TouchArea, {0, 104, 159, qint32(listEnd)});
        qvo.Cmd(cmd::TouchArea, {0, qint32(barStart), 159, 159});
        qvo.CallMacro(macro::ENABLENGETSTRING);
    }

    // One key of the on-screen keyboard, 7 keys to a row; it reports `code` when touched.
    void keyboardKey(qint32 slot, qint32 code, const QString &label)
    {
        // Slot 26, the digit 0, is column 5 of row 3: x = 3 + 5*22 = 113 and y = 40 + 3*16 = 88;
        // every key is 22 wide.
        button(3 + (slot % 7) * 22, 40 + (slot / 7) * 16, 22, code, label);
    }

    const ContentContext &ctx;
    const Dati &d;
    QvoDriver &qvo;
    qint32 terminal;
    QString prefix;
};

} // namespace

// Lets no error escape: a QvoError keeps its number, any other exception gets 0, and both are
// reported under "formMain.InviaMacro(n)". Macros sent before the failure stay sent, and the rest
// of the run is skipped.
void InviaMacro(const ContentContext &ctx, qint32 terminal)
{
    try {
        MacroWriter(ctx, terminal).run();
    } catch (const QvoError &e) {
        ctx.reportError(u"formMain.InviaMacro(%1)"_s.arg(terminal), e.number, e.text);
    } catch (const std::exception &e) {
        ctx.reportError(u"formMain.InviaMacro(%1)"_s.arg(terminal), 0, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace quarvo
