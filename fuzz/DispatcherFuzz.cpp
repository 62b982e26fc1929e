#include "FuzzInput.h"
#include "FuzzRestaurant.h"
#include "FuzzTargets.h"

#include "common/DialogueState.h"
#include "link/Telegram.h"

namespace quarvo::fuzz {

namespace {

// Instructions besides the key strings that make up most of the telegrams.
constexpr quint8 kInstructions[] = {DRIVERINSTR,   KEYBINSTR,          TAGDATAINSTR,        SCANDATAINSTR,
                                    BLUETOOTHINSTR, QUARVOPOWERONINSTR, QUARVOPOWEROFFINSTR, FAXDATAINSTR,
                                    QVSTATUSINSTR,  HOSTLOGININSTR};

quint8 instructionFrom(quint8 b)
{
    if (b < 160)
        return KEYBSTRINGINSTR;
    if (b < 240)
        return kInstructions[b % std::size(kInstructions)];
    return b;
}

} // namespace

int dispatcher(const std::uint8_t *data, std::size_t size)
{
    FuzzRestaurant &r = FuzzRestaurant::shared();
    r.log->RemoveDiskLog(); // each input starts a new file, so the log stays small
    FuzzInput in(data, size);
    r.putInState(in.byte() % (kLastDialogueState + 1));
    for (int n = 0; n < 8 && !in.atEnd(); ++n) {
        const quint8 instruction = instructionFrom(in.byte());
        r.receive(FuzzRestaurant::telegram(instruction, in.chunk()));
    }
    return 0;
}

} // namespace quarvo::fuzz
