#pragma once

namespace quarvo {

struct Turn;

// Order input (OS_TAVOLOAPERTO, OS_CODICEPIATTO, OS_PAGACARD, OS_LEGGICARD): walks the pairs of
// the turn's key string in order and applies each to the session: dish, category and function
// keys, list rows (dish, variation, category, function menu, tables, price lists), touch areas,
// strokes on dish rows and typed numbers. Ends with the order screen redrawn when needed and
// macro 4, unless a step started a dialogue of its own.
//
// A segment of a long selection (ending with the pair 246 246) is kept in the session until the
// final one comes.
// A message-box answer (first scan code 251) closes a box shown over the order screen: it is
// logged and never read as keys, so it neither adds a dish nor starts a function.
// A list row beyond 254 is written as the pair (254, 0) followed by (252, row low byte) and
// (252, row high byte). In OS_CODICEPIATTO a quantity may precede the dish code, separated by a
// comma or full stop ("2,15" = two of dish 15).
void RiceviOrdini(Turn &t);

} // namespace quarvo
