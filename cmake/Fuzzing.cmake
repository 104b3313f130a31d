# The fuzz build: every target of the build directory (the framework's copy among
# them) with AddressSanitizer and UndefinedBehaviorSanitizer, and with libFuzzer's
# coverage hooks, so the fuzzer also steers through the framework's XML reader that
# saved state passes through. Only the fuzz targets link libFuzzer's main().
#
#     CC=clang CXX=clang++ cmake -S . -B build-fuzz -DAURELIN_FUZZ=ON \
#         -DAURELIN_BUILD_PLUGIN=OFF -DAURELIN_BUILD_TESTS=OFF -DAURELIN_BUILD_BENCH=OFF

if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message (FATAL_ERROR "AURELIN_FUZZ needs clang's libFuzzer: configure with CC=clang CXX=clang++ "
                         "(Debian: apt-get install clang libclang-rt-14-dev)")
endif()

if (AURELIN_SANITIZE)
    message (FATAL_ERROR "AURELIN_FUZZ chooses its own sanitizers; leave AURELIN_SANITIZE empty")
endif()

# An undefined behaviour stops the run like a crash does, so the fuzzer keeps the input.
set (AURELIN_FUZZ_SANITIZERS address,undefined)
add_compile_options (-fsanitize=${AURELIN_FUZZ_SANITIZERS},fuzzer-no-link -fno-sanitize-recover=undefined
                     -fno-omit-frame-pointer -O1 -g1)
add_link_options (-fsanitize=${AURELIN_FUZZ_SANITIZERS})
