#pragma once

#include <QByteArray>
#include <QString>

namespace quarvo {

struct Turn;

// The answers a keyboard telegram can carry, read from its first pair.
// A message-box answer: first scan code 251.
bool isMsgBoxAnswer(const QByteArray &tele);
// A confirmed message box: first scan code 251 and first key code 1.
bool isMsgBoxConfirmed(const QByteArray &tele);

// A list choice that closed the list without a row: 255 or more and beyond the list's `rows`.
// Rows past 254 of a long list are therefore rows, not a closed list.
inline bool listaChiusa(qint32 selezione, qint32 rows)
{
    return selezione >= 255 && selezione > rows;
}

// Back to ordering: statoCor 8 (OS_TAVOLOAPERTO), the order screen takes input again.
void TornaAgliOrdini(Turn &t);
// Back to the table menu after a closed table: statoCor 5, the order keys released, the table menu.
void TornaAlMenuTavoliDopoChiusura(Turn &t);
// Back to the table menu without a closed table: statoCor 5, the table menu.
void TornaAlMenuTavoli(Turn &t);
// The whole order screen of the open table, drawn over whatever the terminal shows: the header
// with the table's name and sequence, every line from the open table's pending screen update
// (screenUpdate "R|" draws them all), the buttons; statoCor 8.
void SchermataOrdini(Turn &t);

} // namespace quarvo
