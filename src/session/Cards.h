#pragma once

#include "common/Commands.h"
#include "common/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quarvo {

class HostServer;
class RecordSet;

// The card number of a transponder reading (ten characters); -1 for any other length.
qint32 DecodeCardCode(const QString &testo);

// The name of card type `tipo` (0 to 5); any other type raises kErrValoreNonValido.
QString GetCardDesc(qint32 tipo);

// A TESSERE row with its agency, as the card checks read it. NULL amounts read as 0.
struct CardData
{
    QString Cognome;
    QString Nome;
    QString RagSoc;
    Currency Importo;
    Currency Residuo;
    Currency Credito;
    Currency ResiduoCredito;
    Currency AddebitoMin;
    Currency AddebitoMax;
    std::optional<QDate> Scadenza; // none: never expires
    qint32 Listino = 0;
    double Sconto = 0;
    qint32 Tipo = 0;
    qint32 GiorniValidita = 127; // Monday 1 ... Sunday 64
    // Time windows as seconds since midnight; a window with either bound missing does not count.
    std::optional<int> Dalle1, Alle1, Dalle2, Alle2;

    // The current row of the card query. A value of the wrong kind throws QvoError.
    static CardData From(const RecordSet &rs);
};

// The outcome of the checks, in the order they are made.
enum class CardVerdict {
    Valida,
    NonRegistrata,
    Scaduta,
    NonSupportata,
    CreditoInsufficiente,
    GiornoNonValido,
    OrarioNonValido,
};

struct CardCheck
{
    CardVerdict verdict = CardVerdict::Valida;
    Currency richiesto; // the amount the credit check asked for
};

// Checks `card` for a charge of `importo` (0 when only reading it): expiry against the host's
// date `oggi`, type, credit, then weekday and time windows at `adesso`.
CardCheck VerificaCard(const CardData &card, Currency importo, QDate oggi, const QDateTime &adesso);

// True when `t` (seconds since midnight) lies in [dalle, alle], or for a window across midnight
// (dalle > alle) from `dalle` on or up to `alle`.
bool NellaFascia(int dalle, int alle, int t);

// The text the terminal shows for a valid card: holder, agency, type, remaining credit, price
// list, discount and charge limits.
QString DescrizioneCard(const CardData &card);

// What the terminal and the disk log are told about one card reading.
struct CardOutcome
{
    bool valida = false;
    CardCheck check;
    QString log;      // disk-log line
    QString titolo;   // message-box title
    QString testo;    // message-box text
    qint32 stile = kMsgBoxNotice; // message-box style
};

// Reads card `card` from the host and checks it for `importo`; the message box and log line to
// give in every case. Database errors propagate as QvoError.
CardOutcome ValutaCard(HostServer &server, qint32 card, Currency importo, const QDateTime &adesso);

} // namespace quarvo
