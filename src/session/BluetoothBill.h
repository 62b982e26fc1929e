#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

namespace quarvo {

class HostBill;

// Bill lines per page of a fiscal receipt printed on the terminal's printer.
constexpr qint32 kRighePaginaRFBT = 17;

// What a Bluetooth printout shows beside the bill's lines.
struct BluetoothBillHeader
{
    QString nomeTav;   // the table's name
    QString tipoDoc;   // "RFBT", "PRBT" or "PRBTSC"
    qint32 numDoc = -1; // document number, printed on a fiscal receipt
    QDate oggi;        // the date printed on a fiscal receipt
    QString notePiede; // footer note of a proforma, "" = none
    QString cameriere; // the waiter's name
};

// One copy of one page as the terminal's printer receives it: each element of `invii` is one
// BluetoothPrinterData call, in order; `log` is the copy's disk-log line.
struct BluetoothCopy
{
    QString log;
    QList<QByteArray> invii;
};
using BluetoothPrintout = QList<BluetoothCopy>;

// The byte stream of `conto`: a fiscal receipt in pages of kRighePaginaRFBT lines, each printed
// twice; any other document one page once. Amounts are written in full in `locale`'s grouping.
BluetoothPrintout ComponiContoBT(const HostBill &conto, const BluetoothBillHeader &intestazione,
                                 const QLocale &locale = QLocale());

// `importo` as the printout writes it ("#,##0.00" in `locale`), right-aligned in at least six
// characters and never cut.
QString ImportoBT(double importo, const QLocale &locale = QLocale());

} // namespace quarvo
