#pragma once

#include "host/HostDocuments.h"

namespace quarvo {

class HostDatabase;

// A document as it is stored in DOCUMENTI and RIGHEDOC.
struct DocumentRecord
{
    qint32 type = kDocProforma;
    qint32 number = 0; // 0 until stored
    QDateTime date;
    qint32 table = -1;
    QString subAccount;
    qint32 destination = 1;
    double advance = 0;
    QString card;
    double total = 0;
    bool separate = false;
    QList<BillLine> lines;
};

// Document states in DOCUMENTI.STATO.
constexpr char kDocPrinted = 'P';     // printed, awaiting confirmation
constexpr char kDocConfirmed = 'C';   // definitive
constexpr char kDocInvalidated = 'I'; // invalidated

// Gives the document the next number of its type and stores it with its lines and text; returns
// its row id. Call inside a transaction.
qlonglong storeDocument(HostDatabase &db, DocumentRecord &doc, char state);

// The document as the restaurant's printer prints it.
QString renderDocument(const DocumentRecord &doc);

} // namespace quarvo
