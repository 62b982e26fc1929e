/*
 * Turns transponder readings into card numbers, reads a card's row from the host and checks it for
 * a charge: expiry, type, credit, weekday, then time windows, stopping at the first that fails.
 * ValutaCard ties the parts together. It asks the server for the card holder, turns the first row
 * into CardData, runs VerificaCard and maps each verdict to a log line and a message box. A valid
 * card gets DescrizioneCard's summary as its text. The helpers in the anonymous namespace
 * normalise the host's time and date columns and format numbers and amounts for that summary.
 */
#include "session/Cards.h"

#include "common/Commands.h"
#include "common/Crc32.h"
#include "common/NullSafe.h"
#include "common/OleDate.h"
#include "common/QvoError.h"
#include "host/HostServer.h"
#include "host/RecordSet.h"
#include "session/CQvo.h"

#include <QByteArray>
#include <QLocale>
#include <QTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

// Used to turn the fraction of an OLE date into seconds, and to wrap a value rounded up to a full
// day back to midnight.
constexpr int kSecondiGiorno = 24 * 60 * 60;

// The low four bits of `c` in reverse order: the reader sends each nibble least significant bit first.
quint8 nibbleRovesciato(QChar c)
{
    // Only the low four bits of the character count, so letters do not read as hex digits. For
    // example, '6' (0x36) gives 0110, which reversed is 6, while 'A' (0x41) gives 0001, which
    // reversed is 8.
    const unsigned n = c.unicode() & 0x0F;
    return quint8(((n & 1) << 3) | ((n & 2) << 1) | ((n & 4) >> 1) | ((n & 8) >> 3));
}

// A time column as seconds since midnight. Engines hand times back as QTime, as "hh:mm[:ss]"
// text or as a Date value; only the time of day counts.
std::optional<int> oraDelGiorno(const QVariant &v)
{
    // A NULL or invalid column gives no value, so the window it bounds is ignored by VerificaCard.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::QTime)
        return v.toTime().msecsSinceStartOfDay() / 1000;
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // Each format is tried in turn. Text that fits none of them falls through to the date
        // conversion below.
        for (const QString &fmt : {u"HH:mm:ss"_s, u"HH:mm"_s, u"HH:mm:ss.zzz"_s}) {
            const QTime t = QTime::fromString(s, fmt);
            if (t.isValid())
                return t.msecsSinceStartOfDay() / 1000;
        }
    }
    const double d = NullToDate(v, 0);
    // Only the fraction of the OLE value is kept: 0.75 gives 64800 seconds, which is 18:00.
    // std::abs keeps the time positive for negative OLE values, whose fraction carries the time
    // without the sign.
    const double frazione = std::abs(d - std::trunc(d));
    // A fraction close enough to 1 rounds to 86400, and the modulo turns it into 0.
    return int(std::lround(frazione * kSecondiGiorno)) % kSecondiGiorno;
}

std::optional<QDate> data(const QVariant &v)
{
    // A NULL column gives no date, which CardData reads as never expiring. Otherwise only the
    // calendar day of the OLE value is kept.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return fromOleDate(NullToDate(v, 0)).date();
}

QString numero(double v)
{
    // Uses the current locale's decimal separator, with up to 15 significant digits.
    return QLocale().toString(v, 'g', 15);
}

QString residuo(Currency limite, Currency rimasto)
{
    // A limit of zero or less means the card has none, so the remainder is shown as "illimitato"
    // instead of as an amount.
    return limite > Currency() ? FormatCurrency(rimasto) : u"illimitato"_s;
}

} // namespace

qint32 DecodeCardCode(const QString &testo)
{
    // Ten characters make five bytes of two nibbles each.
    if (testo.size() != 10)
        return -1;
    QByteArray bytes;
    for (int k = 0; k < 5; ++k)
        bytes.append(char(nibbleRovesciato(testo.at(2 * k)) * 16 + nibbleRovesciato(testo.at(2 * k + 1))));
    qint32 c = CRC32(bytes);
    // Neither 0 nor -1 is ever returned, and -1 already means a reading of the wrong length. A
    // 0xFF byte is appended, and the CRC taken again, until the result is neither.
    while (c == 0 || c == -1) {
        bytes.append(char(0xFF));
        c = CRC32(bytes);
    }
    return c;
}

QString GetCardDesc(qint32 tipo)
{
    switch (tipo) {
    case 0: return u"promozionale"_s;
    case 1: return u"aziendale a credito"_s;
    case 2: return u"aziendale prepagata"_s;
    case 3: return u"privata a credito"_s;
    case 4: return u"privata prepagata"_s;
    case 5: return u"aziendale credito + prepagato"_s;
    default:
        throw QvoError(kErrValoreNonValido, u"GetCardDesc("_s + QString::number(tipo) + u"): tipo card sconosciuto!"_s);
    }
}

CardData CardData::From(const RecordSet &rs)
{
    CardData c;
    c.Cognome = NullToStr(rs.Field(u"COGNOME"_s), QString());
    c.Nome = NullToStr(rs.Field(u"NOME"_s), QString());
    c.RagSoc = NullToStr(rs.Field(u"RAGSOC"_s), QString());
    c.Importo = NullToCur(rs.Field(u"IMPORTO"_s), Currency());
    c.Residuo = NullToCur(rs.Field(u"RESIDUO"_s), Currency());
    c.Credito = NullToCur(rs.Field(u"CREDITO"_s), Currency());
    c.ResiduoCredito = NullToCur(rs.Field(u"RESIDUOCREDITO"_s), Currency());
    c.AddebitoMin = NullToCur(rs.Field(u"ADDEBITOMIN"_s), Currency());
    c.AddebitoMax = NullToCur(rs.Field(u"ADDEBITOMAX"_s), Currency());
    // The expiry and the four time bounds stay empty on NULL instead of reading as 0, which would
    // be a real date or midnight.
    c.Scadenza = data(rs.Field(u"SCADENZA"_s));
    c.Listino = NullToLng(rs.Field(u"LISTINO"_s), 0);
    c.Sconto = NullToDbl(rs.Field(u"SCONTO"_s), 0);
    c.Tipo = NullToLng(rs.Field(u"TIPO"_s), 0);
    c.GiorniValidita = NullToLng(rs.Field(u"GIORNIVALIDITA"_s), 0);
    c.Dalle1 = oraDelGiorno(rs.Field(u"DALLE1"_s));
    c.Alle1 = oraDelGiorno(rs.Field(u"ALLE1"_s));
    c.Dalle2 = oraDelGiorno(rs.Field(u"DALLE2"_s));
    c.Alle2 = oraDelGiorno(rs.Field(u"ALLE2"_s));
    return c;
}

bool NellaFascia(int dalle, int alle, int t)
{
    // Both bounds are inclusive. A window from 22:00 to 02:00 (79200 to 7200) crosses midnight: t
    // = 3600 is inside through t <= alle, while t = 43200 is outside.
    return dalle <= alle ? (dalle <= t && t <= alle) : (t >= dalle || t <= alle);
}

CardCheck VerificaCard(const CardData &card, Currency importo, QDate oggi, const QDateTime &adesso)
{
    CardCheck esito;
    // A card that expires today still passes; only an expiry before oggi rejects it.
    if (card.Scadenza && *card.Scadenza < oggi)
        return {CardVerdict::Scaduta, {}};
    if (card.Tipo == 0)
        return {CardVerdict::NonSupportata, {}};

    const Currency zero;
    // The charge checked is at least AddebitoMin. When both are zero it becomes kScale/100 raw
    // units, so a card with nothing left fails even when it is only being read.
    Currency r = qMax(card.AddebitoMin, importo);
    if (r <= zero)
        r = Currency::fromRaw(Currency::kScale / 100);
    esito.richiesto = r;
    const auto positivo = [&](Currency v) { return v > zero ? v : zero; };
    bool senzaCredito = false;
    switch (card.Tipo) {
    case 1:
    case 3:
        // Types 1 and 3 with no credit line (Credito 0) never fail here. Otherwise the remaining
        // credit must cover r.
        senzaCredito = card.Credito > zero && card.ResiduoCredito < r;
        break;
    case 2:
    case 4:
        senzaCredito = card.Residuo < r;
        break;
    case 5:
        // Negative remainders count as 0 before they are added. ResiduoCredito -10 and Residuo 30
        // against r = 25 gives 30, which is enough.
        senzaCredito = card.Credito > zero && positivo(card.ResiduoCredito) + positivo(card.Residuo) < r;
        break;
    default:
        break;
    }
    if (senzaCredito) {
        esito.verdict = CardVerdict::CreditoInsufficiente;
        return esito;
    }

    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so Wednesday tests the bit of value 4.
    const qint32 bitGiorno = 1 << (adesso.date().dayOfWeek() - 1);
    if ((card.GiorniValidita & bitGiorno) == 0) {
        esito.verdict = CardVerdict::GiornoNonValido;
        return esito;
    }

    // Whole seconds only, on the same scale as the windows read by oraDelGiorno.
    const int t = adesso.time().msecsSinceStartOfDay() / 1000;
    bool qualcheFascia = false;
    bool dentro = false;
    for (const auto &[dalle, alle] : {std::pair{card.Dalle1, card.Alle1}, std::pair{card.Dalle2, card.Alle2}}) {
        if (!dalle || !alle)
            continue;
        qualcheFascia = true;
        dentro = dentro || NellaFascia(*dalle, *alle, t);
    }
    // A card with no complete window has no time limit. With both windows set, being inside either
    // one is enough.
    if (qualcheFascia && !dentro)
        esito.verdict = CardVerdict::OrarioNonValido;
    return esito;
}

QString DescrizioneCard(const CardData &card)
{
    const Currency zero;
    // trimmed() removes the stray space left when the first or last name is empty.
    QString d = (card.Cognome + u" "_s + card.Nome).trimmed().toUpper();
    if (!card.RagSoc.isEmpty())
        d += u" ("_s + card.RagSoc + u")"_s;
    d += u" -- Tipo: "_s + GetCardDesc(card.Tipo);
    // Credit cards show ResiduoCredito against Credito, while prepaid and mixed cards show Residuo
    // against Importo.
    if (card.Tipo == 1 || card.Tipo == 3)
        d += u" -- Residuo: "_s + residuo(card.Credito, card.ResiduoCredito);
    else if (card.Tipo == 2 || card.Tipo == 4 || card.Tipo == 5)
        d += u" -- Residuo: "_s + residuo(card.Importo, card.Residuo);
    if (card.Listino >= 1)
        d += u" -- Listino: "_s + QString::number(card.Listino);
    if (card.Sconto > 0)
        d += u" -- Sconto: "_s + numero(card.Sconto) + u"%"_s;
    if (card.AddebitoMin > zero)
        d += u" -- Addebito min: "_s + numero(card.AddebitoMin.toDouble());
    if (card.AddebitoMax > zero)
        d += u" -- Addebito max: "_s + numero(card.AddebitoMax.toDouble());
    return d;
}

CardOutcome ValutaCard(HostServer &server, qint32 card, Currency importo, const QDateTime &adesso)
{
    const QString nome = u"Card "_s + QString::number(card);
    CardOutcome o;
    o.titolo = u"ATTENZIONE"_s;
    // Fills the verdict and message fields of o and returns a copy of it, keeping the title
    // ATTENZIONE.
    const auto rifiuta = [&](CardVerdict v, const QString &log, const QString &testo, qint32 stile) {
        o.check.verdict = v;
        o.log = log;
        o.testo = testo;
        o.stile = stile;
        return o;
    };

    RecordSet rs = server.CardHolder(card);
    rs.MoveFirst();
    std::optional<CardData> dati;
    // Only the first row is read; no row at all means the card is not registered.
    if (rs.Eof())
        o.check.verdict = CardVerdict::NonRegistrata;
    else {
        dati = CardData::From(rs);
        // Expiry is judged against the host's date, and the weekday and time windows against the
        // caller's adesso.
        o.check = VerificaCard(*dati, importo, server.DataCorrente().date(), adesso);
    }
    switch (o.check.verdict) {
    case CardVerdict::Valida:
        break;
    case CardVerdict::NonRegistrata:
        return rifiuta(o.check.verdict, nome + u" non registrata!"_s, u"Card non registrata!"_s,
                       kMsgBoxNotice);
    case CardVerdict::Scaduta:
        return rifiuta(o.check.verdict, nome + u" scaduta!"_s, u"Card scaduta!"_s, kMsgBoxNotice);
    case CardVerdict::NonSupportata:
        return rifiuta(o.check.verdict, nome + u" non supportata!"_s, u"Tipo di Card non supportata!"_s,
                       kMsgBoxNotice);
    case CardVerdict::CreditoInsufficiente:
        return rifiuta(
            o.check.verdict,
            u"Credito della card "_s + QString::number(card) + u" insufficiente (< "_s +
                numero(o.check.richiesto.toDouble()) + u")!"_s,
            u"Il credito della card risulta esaurito o insufficiente a coprire l'importo/addebito minimo!"_s,
            kMsgBoxLongText);
    case CardVerdict::GiornoNonValido:
        return rifiuta(o.check.verdict, nome + u" non valida per il corrente giorno della settimana!"_s,
                       u"Card non valida per il corrente giorno della settimana!"_s, kMsgBoxNotice);
    case CardVerdict::OrarioNonValido:
        return rifiuta(o.check.verdict, nome + u" non valida per l'orario corrente!"_s,
                       u"Card non valida per l'orario corrente!"_s, kMsgBoxNotice);
    }

    o.valida = true;
    o.log = nome + u" ok"_s;
    o.titolo = u"DATI CARD"_s;
    o.testo = DescrizioneCard(*dati);
    // A description longer than 80 characters gets the long-text box style.
    o.stile = o.testo.size() <= 80 ? kMsgBoxNotice : kMsgBoxLongText;
    return o;
}

} // namespace quarvo
