#pragma once

namespace quarvo {
class HostDatabase;
}

namespace quarvo::test {

// A small restaurant the host tests reason about (codes in SmallRestaurant.cpp):
// tables 1 (10% service), 2, 3 (joined to 1), 4 (temporary), 5 (not for terminals);
// categories 10 Primi (scancode 5), 20 Secondi, 30 Variazioni; dishes 101 Spaghetti, 102 Risotto
// (sold out), 103 obsolete, 104 Vino sfuso (litres), 201 Tagliata (no service), 301/302 variations,
// 401 menu with pools 1 (Primo) and 2 (Secondo, twice); every dish priced on lists 1-4
// (list L costs code % 100 + 10 * (code / 100) + L - 1: Spaghetti 11 on list 1); card 5001 of agency 1; room 12 with a guest from 12/28/2026 to
// 01/03/2027 and room 14 with one leaving on 03/14/2026.
void seedSmallRestaurant(HostDatabase &db);
// Its first rows only, enough for the lists to load: waiter 1, tables 1 and 2, category 10 and
// dish 101 with its prices.
void seedFirstRows(HostDatabase &db);

} // namespace quarvo::test
