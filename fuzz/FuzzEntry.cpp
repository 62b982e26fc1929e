// libFuzzer's entry points; QUARVO_FUZZ_TARGET names the function of FuzzTargets.h to run.
#include "FuzzTargets.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt's SQL drivers and timers want an application object, as in the real program.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return quarvo::fuzz::QUARVO_FUZZ_TARGET(data, size);
}
