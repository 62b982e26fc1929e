#include "host/Documents.h"

#include "host/HostDatabase.h"
#include "host/TableState.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace quarvo {

namespace {

constexpr int kWidth = 40;

QString typeName(qint32 type)
{
    switch (type) {
    case kDocRicevutaFiscale:
        return u"RICEVUTA FISCALE"_s;
    case kDocProforma:
        return u"PROFORMA"_s;
    case kDocScontrino:
        return u"SCONTRINO"_s;
    default:
        return u"DOCUMENTO"_s;
    }
}

QString money(double v) { return QLocale(QLocale::Italian).toString(v, 'f', 2); }

QString row(const QString &left, const QString &right)
{
    const int room = kWidth - int(right.size()) - 1;
    return left.left(room).leftJustified(room) + u' ' + right;
}

} // namespace

qlonglong storeDocument(HostDatabase &db, DocumentRecord &doc, char state)
{
    doc.number = nextNumber(db, u"DOC%1"_s.arg(doc.type));
    RecordSet inserted = db.query(
        u"INSERT INTO DOCUMENTI (TIPODOC, NUMERO, DATA, TAVOLO, SOTTOCONTO, DESTINAZIONE, ACCONTO, TCODE, TOTALE, "
        "STATO, SEPARATO, TESTO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"_s,
        {qlonglong(doc.type), qlonglong(doc.number), doc.date, qlonglong(doc.table),
         doc.subAccount.isEmpty() ? QVariant() : QVariant(doc.subAccount), qlonglong(doc.destination), doc.advance,
         doc.card.isEmpty() ? QVariant() : QVariant(doc.card), doc.total, QString(QLatin1Char(state)),
         doc.separate ? u"S"_s : u"N"_s, renderDocument(doc)});
    inserted.MoveFirst();
    const qlonglong id = inserted.Field(u"ID"_s).toLongLong();
    int n = 0;
    for (const BillLine &line : doc.lines)
        db.execute(u"INSERT INTO RIGHEDOC (IDDOC, RIGA, DESCRIZIONE, QUANT, IMPORTO, IDMOV, TCODE) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                   {id, ++n, line.Descrizione, line.Quant, line.Importo,
                    line.IdMov > 0 ? QVariant(qlonglong(line.IdMov)) : QVariant(),
                    line.TCode.isEmpty() ? QVariant() : QVariant(line.TCode)});
    return id;
}

QString renderDocument(const DocumentRecord &doc)
{
    QStringList out;
    out << u"%1 N. %2 DEL %3"_s.arg(typeName(doc.type)).arg(doc.number).arg(doc.date.toString(u"dd/MM/yyyy"_s));
    out << u"TAVOLO %1"_s.arg(doc.table) + (doc.subAccount.isEmpty() ? QString() : u" / "_s + doc.subAccount);
    if (doc.destination > 1)
        out << u"STAMPANTE %1"_s.arg(doc.destination);
    out << QString(kWidth, u'-');
    for (const BillLine &line : doc.lines) {
        const QString qty = line.Quant != 0 ? QLocale(QLocale::Italian).toString(line.Quant, 'g', 6) + u" x "_s
                                            : QString();
        out << row(qty + line.Descrizione, money(line.Importo));
    }
    out << QString(kWidth, u'-');
    if (doc.advance != 0)
        out << row(u"ACCONTO"_s, money(-doc.advance));
    out << row(u"TOTALE"_s, money(doc.total));
    if (!doc.card.isEmpty())
        out << u"CARD %1"_s.arg(doc.card);
    return out.join(u'\n') + u'\n';
}

} // namespace quarvo
