# One INTERFACE target carries the compile settings shared by every target.
add_library(quarvo_options INTERFACE)
target_compile_features(quarvo_options INTERFACE cxx_std_20)
target_compile_definitions(quarvo_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_KEYWORDS)
target_compile_options(quarvo_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(QUARVO_WERROR)
    target_compile_options(quarvo_options INTERFACE -Werror)
endif()
if(QUARVO_SANITIZE)
    target_compile_options(quarvo_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    target_link_options(quarvo_options INTERFACE -fsanitize=address,undefined)
endif()
if(QUARVO_FUZZ)
    # Coverage for libFuzzer in every library; only the fuzz programs link the fuzzer's main.
    target_compile_options(quarvo_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
        -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(quarvo_options INTERFACE -fsanitize=address,undefined)
endif()
