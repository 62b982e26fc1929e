#pragma once

namespace quarvo {

// How CQvo::ChiudiTavolo closes the open table; the default sends the orders and nothing more.
struct TableCloseOptions
{
    // Calls the next course sequence to the kitchen with the orders.
    bool advanceSequence = false;
    // Refuses the close when a card's credit or charge limit does not cover the table's lines.
    bool checkCards = false;
    // Frees the table without sending anything; the current lines are dropped.
    bool freeTable = false;
    // The bill is paid by card: refused unless a card covers every line.
    bool cardBill = false;
};

} // namespace quarvo
