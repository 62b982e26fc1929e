#pragma once

#include "dialogue/DialogueContext.h"

#include <QByteArray>
#include <QString>

namespace quarvo {

class CQvo;
class QvoDriver;
struct Dati;
struct TCameriere;

// The walk over the pairs of one order telegram (RiceviOrdini, dialogue/RiceviOrdini.h): each pair
// is applied to the turn's session in order, until a step puts a dialogue of its own on the
// terminal. Internal to order input; its parts are in RiceviOrdini.cpp (the walk, scan codes),
// OrderNumbers.cpp, OrderTouch.cpp, OrderLists.cpp and OrderFunctions.cpp.
class OrderWalk
{
public:
    explicit OrderWalk(Turn &turn);

    void run(const QByteArray &telegram);
    // Redraw when needed and the order-screen keys again. What the session queued while no walk
    // drew it (the sub-account shown again after a failed send) is drawn as well.
    void finish();

private:
    void log(const QString &testo) const;
    void inconsistent(const QString &what) const;
    // Ends the walk: a step has put a dialogue of its own on the terminal.
    void leave() { left = true; }

    void pair(quint8 scan, quint8 key);

    // --- typed numbers (OrderNumbers.cpp) ---
    void clearTyped();
    void typed(quint8 key);
    void applyNumber();
    void codicePiatto(qint32 code);

    // --- touch areas and strokes on dish rows (OrderTouch.cpp) ---
    void touch(quint8 key);
    void stroke(quint8 key);

    // --- list rows (OrderLists.cpp) ---
    void listRow(quint8 key);
    // Row `row` of the MENU list: the categories that have a dish list, in order.
    qint32 menuCategory(qint32 row) const;
    void menuFunzioni(qint32 row);
    void cameraUgualeTavolo();
    void spostaTavolo(qint32 row);

    // --- keys (OrderFunctions.cpp) ---
    const TCameriere *cameriere() const;
    void startDialogue(qint32 state, qint32 macro);
    bool mayPrint();
    bool mayReadCard();
    // The function keys in the order they are recognised: a scancode shared by two keys (PR and
    // PC) is the first one's.
    bool functionKey(quint8 key);
    void runFunction(const QString &name, quint8 key);
    void varianti();
    void sottoconti();

    // --- dish and category keys (RiceviOrdini.cpp) ---
    void scancode(quint8 key);
    // Adds dish `index`; a menu dish then asks its pools, filling the single-choice ones at once.
    void aggiungiPiatto(qint32 index, qint32 quant);

    Turn &t;
    CQvo &s;
    QvoDriver &qvo;
    const Dati &d;
    const QString prefix;
    QByteArray sc;
    QByteArray kc;
    qsizetype i = 0;
    bool left = false;
    bool redraw = false;
    bool funzioni = false;
    bool tavoli = false;
    bool listini = false;
    qint32 categoria = -1;
    qint32 variazioni = -1; // category whose variation list the rows answer, -1 none
    bool curSeqField = false;
    qint32 seqFieldLine = -1;
    QString digits;
    QString quantityPart;
    QString pendingMultiplier;
};

} // namespace quarvo
